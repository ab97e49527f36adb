/*
 * Polls the video-ads service about once a second and drives the button and the availability event
 * from the answer. Showing a video is a separate path: showAd picks the placement, checks
 * readiness again and passes a callback, and the result returns through HandleShowResult as a
 * success or fail event.
 */
#include "game/hints_ads/play_video_ad.h"

#include "platform/declare.h"

namespace game {

void PlayVideoAd::BeforeFirstFrame() {
    if (watchAdButton) watchAdButton->interactable = false;
    StartRoutine(testForAdvertisement());
}

// Loops without an end of its own; the first check comes half a second after the start.
knack::Routine PlayVideoAd::testForAdvertisement() {
    co_await knack::WaitRealSeconds{0.5};
    for (;;) {
        knack::VideoAds& ads = knack::VideoAdsOf(world());
        bool available = rewardedAd ? ads.IsReady(placement) : ads.IsReady();
        if (available) {
            if (watchAdButton) watchAdButton->interactable = true;
            // The event fires only on a change to available. Polls reading ready, ready, not
            // ready, ready invoke it on the first and the fourth.
            if (!advertisementAvailable) {
                advertisementAvailable = true;
                onAdAvailable.Invoke();
            }
        } else {
            if (watchAdButton) watchAdButton->interactable = false;
            advertisementAvailable = false;
        }
        co_await knack::WaitRealSeconds{1};
    }
}

void PlayVideoAd::showAd() {
    if (rewardedAd) {
        showRewardedAd();
    } else {
        showDefaultAd();
    }
}

knack::ShowOptions PlayVideoAd::Options() {
    // The result may arrive after this level is gone: the handle reads empty then.
    knack::Ref<PlayVideoAd> self(this);
    return knack::ShowOptions{[self](knack::ShowResult r) {
        if (self) self->HandleShowResult(r);
    }};
}

void PlayVideoAd::showRewardedAd() {
    knack::VideoAds& ads = knack::VideoAdsOf(world());
    // The last poll may be up to a second old, so readiness is asked again here.
    if (ads.IsReady(placement)) {
        ads.Show(placement, Options());
    } else {
        onAdFail.Invoke();
    }
}

void PlayVideoAd::showDefaultAd() {
    knack::VideoAds& ads = knack::VideoAdsOf(world());
    if (ads.IsReady()) {
        ads.Show(Options());
    } else {
        onAdFail.Invoke();
    }
}

// Failed and skipped videos raise the same event, so the scene can't tell them apart.
void PlayVideoAd::HandleShowResult(knack::ShowResult result) {
    switch (result) {
        case knack::ShowResult::Failed:
        case knack::ShowResult::Skipped: onAdFail.Invoke(); break;
        case knack::ShowResult::Finished: onAdSuccess.Invoke(); break;
    }
}

namespace {
const auto kDeclared = knack::Declare<PlayVideoAd>("PlayVideoAd")
    .Field("onAdAvailable", &PlayVideoAd::onAdAvailable)
    .Field("onAdSuccess", &PlayVideoAd::onAdSuccess)
    .Field("onAdFail", &PlayVideoAd::onAdFail)
    .Field("watchAdButton", &PlayVideoAd::watchAdButton)
    .Field("rewardedAd", &PlayVideoAd::rewardedAd)
    .Op("showAd", &PlayVideoAd::showAd);
}  // namespace

}  // namespace game

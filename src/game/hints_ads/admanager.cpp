// Classes: Admanager, AdOnOpen, AdRemove, AdController, Admobmanager (described
//   in admanager.h).
#include "game/hints_ads/admanager.h"

#include <charconv>

#include "game/hints_ads/hint_script.h"
#include "platform/declare.h"
#include "platform/number_text.h"

namespace game {

// Claimed in Created by the first manager; AdOnOpen reaches the ads through it and must allow for
// it being empty.
knack::Ref<Admanager> Admanager::instance;

namespace {
/// The shortest text that reads back as the same number ("10", "0.5").
std::string FormatAmount(double v) { return knack::ShortestText(v); }
}  // namespace

// Settles which manager is in charge before BeforeFirstFrame touches the SDK. The ids are copied
// first, so a manager that stands down holds them too.
void Admanager::Created() {
    const knack::AdIds& ids = knack::MobileAdsOf(world()).ConfiguredIds();
    appID = ids.appId;
    BannerID = ids.bannerId;
    fullScreenAdID = ids.fullScreenId;
    rewardedAdID = ids.rewardedId;
    // The handle reads empty once its manager is gone, so a manager created after that can take
    // over.
    if (!instance) {
        instance = this;
        return;
    }
    // A second manager stands down: the component goes, its object stays.
    removed_ = true;
    // Disabling alone doesn't stop direct calls from buttons or other code, which is why the
    // request and show methods also test removed_.
    SetEnabled(false);
}

// The order matters: the SDK is initialized before anything is loaded, and rewardedAd is set
// before RequestRewardedAd, which returns at once while that pointer is null.
void Admanager::BeforeFirstFrame() {
    if (removed_) return;
    knack::MobileAds& sdk = knack::MobileAdsOf(world());
    sdk.Initialize(appID);
    RequestFullScreenAd();
    rewardedAd = &sdk.SharedRewardedVideo();
    RequestRewardedAd();
    // The SDK keeps its subscriptions; the handle keeps them harmless once
    // this manager is gone.
    knack::Ref<Admanager> self(this);
    rewardedAd->loaded.Subscribe([self](knack::RewardedVideo& s) {
        if (self) self->HandleRewardBasedVideoLoaded(s);
    });
    rewardedAd->failedToLoad.Subscribe([self](knack::RewardedVideo& s, const knack::AdFailedToLoadArgs& a) {
        if (self) self->HandleRewardBasedVideoFailedToLoad(s, a);
    });
    rewardedAd->rewarded.Subscribe([self](knack::RewardedVideo& s, const knack::Reward& r) {
        if (self) self->HandleRewardBasedVideoRewarded(s, r);
    });
    rewardedAd->closed.Subscribe([self](knack::RewardedVideo& s) {
        if (self) self->HandleRewardBasedVideoClosed(s);
    });
}

// Every call makes a new ad object and drops this manager's hold on the previous one, so IsLoaded
// then speaks for the new ad only.
void Admanager::RequestFullScreenAd() {
    if (removed_) return;
    fullScreenAd = knack::MobileAdsOf(world()).CreateFullScreenAd(fullScreenAdID);
    fullScreenAd->Load(knack::AdRequest{});
}

// Never waits for an ad: if none is loaded it writes a log line and returns, so the caller carries
// on either way.
void Admanager::ShowFullScreenAd() {
    if (removed_) return;
    if (fullScreenAd && fullScreenAd->IsLoaded()) {
        fullScreenAd->Show();
    } else {
        log().Line("Full screen ad not loaded");
    }
}

// Unlike the full-screen ad, this reloads the one shared object, so the subscriptions made at the
// start stay valid for each later video.
void Admanager::RequestRewardedAd() {
    if (removed_ || !rewardedAd) return;
    rewardedAd->Load(knack::AdRequest{}, rewardedAdID);
}

void Admanager::ShowRewardedAd() {
    if (removed_) return;
    if (rewardedAd && rewardedAd->IsLoaded()) {
        rewardedAd->Show();
    } else {
        log().Line("Rewarded Ad Not Loaded");
    }
}

void Admanager::HideBanner() {
    if (bannerView) bannerView->Hide();
}

void Admanager::HandleRewardBasedVideoLoaded(knack::RewardedVideo&) { log().Line("Video Loaded"); }

void Admanager::HandleRewardBasedVideoFailedToLoad(knack::RewardedVideo&, const knack::AdFailedToLoadArgs& args) {
    log().Line("Failed to load" + args.message);
}

// The hint component is looked up when the reward arrives, not when the video starts, because the
// level may have changed in between. With no hint component or no panel, only the log line
// remains.
void Admanager::HandleRewardBasedVideoRewarded(knack::RewardedVideo&, const knack::Reward& args) {
    log().Line("Successful Reward" + FormatAmount(args.amount) + " " + args.type);
    HintScript* hint = HintScript::instance.get();
    if (hint && hint->hintPanel) hint->hintPanel->SetActive(true);
}

// Requests the next video whether or not a reward was granted, so that a later ShowRewardedAd can
// find one loaded.
void Admanager::HandleRewardBasedVideoClosed(knack::RewardedVideo&) {
    log().Line("Rewarded Ad Closed.");
    RequestRewardedAd();
}

void AdOnOpen::BeforeFirstFrame() {
    if (Admanager* m = Admanager::instance.get()) m->ShowFullScreenAd();
}

// Switches off only the object bound to `ad`; Admanager is not involved.
void AdRemove::RemoveAd() {
    if (ad) ad->SetActive(false);
    log().Line("Ad Removed");
}

void AdController::AdTest() { log().Line("Ad Worked"); }

namespace {
const auto kAdmanager = knack::Declare<Admanager>("Admanager")
    .Op("ShowFullScreenAd", &Admanager::ShowFullScreenAd)
    .Op("RequestFullScreenAd", &Admanager::RequestFullScreenAd)
    .Op("ShowRewardedAd", &Admanager::ShowRewardedAd)
    .Op("RequestRewardedAd", &Admanager::RequestRewardedAd)
    .Op("HideBanner", &Admanager::HideBanner);
const auto kAdOnOpen = knack::Declare<AdOnOpen>("AdOnOpen");
const auto kAdRemove = knack::Declare<AdRemove>("AdRemove")
    .Field("ad", &AdRemove::ad)
    .Op("RemoveAd", &AdRemove::RemoveAd);
const auto kAdController = knack::Declare<AdController>("AdController").Op("AdTest", &AdController::AdTest);
const auto kAdmobmanager = knack::Declare<Admobmanager>("Admobmanager");
}  // namespace

}  // namespace game

/*
 * Turns a JSON settings file and command-line texts into one SdkConfig. A table maps dotted keys
 * to pairs of converters, one for a JSON value and one for a text, which check the value and write
 * it into its field. A file is checked for nesting, parsed, flattened into dotted keys and sent
 * through the JSON converters; command-line settings then go through the text converters on top.
 * Work stops at the first bad setting, with a message saying what was expected.
 */
#include "sdk/sdk_config.h"

#include "engine/text_file.h"
#include "platform/number_text.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace knack {

namespace {

using nlohmann::json;

/// One setting: how to apply a JSON value (files) and a text (command line).
/// Each fails saying what was expected.
struct Setting {
    std::function<Status(SdkConfig&, const json&)> fromJson;
    std::function<Status(SdkConfig&, const std::string&)> fromText;
    bool secret = false;  ///< never echo the value in a message
};

// Strict on type: the JSON number 1 is refused here, while the text form below takes "1" and "0"
// too. On failure `out` keeps its old value.
Status ExpectBool(bool& out, const json& v) {
    if (!v.is_boolean()) return Status::Fail("expected true or false");
    out = v.get<bool>();
    return Status::Ok();
}
Status ExpectBoolText(bool& out, const std::string& s) {
    if (s == "true" || s == "1") out = true;
    else if (s == "false" || s == "0") out = false;
    else return Status::Fail("expected true or false");
    return Status::Ok();
}
Status ExpectSeconds(double& out, const json& v) {
    // The type test must come first, since get<double>() throws on a value that is not a number.
    // Both ends of the range are allowed, so 0 and 86400 pass and -1 fails.
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 || v.get<double>() > 86400) {
        return Status::Fail("expected a number of seconds from 0 to 86400");
    }
    out = v.get<double>();
    return Status::Ok();
}
bool ParseDouble(const std::string& s, double& out) {
    return ParseNumber(s, out) && std::isfinite(out);
}
Status ExpectSecondsText(double& out, const std::string& s) {
    double d = 0;
    if (!ParseDouble(s, d)) return Status::Fail("expected a number of seconds from 0 to 86400");
    // Goes through the JSON check so that both sources share one range: "90000" parses as a number
    // but is refused there.
    return ExpectSeconds(out, json(d));
}
Status ExpectText(std::string& out, const json& v) {
    if (!v.is_string()) return Status::Fail("expected a text");
    out = v.get<std::string>();
    return Status::Ok();
}
Status ExpectId(std::string& out, const json& v) {
    if (!v.is_string() || v.get<std::string>().empty()) return Status::Fail("expected a non-empty text");
    out = v.get<std::string>();
    return Status::Ok();
}
Status ExpectOutcome(VideoOutcome& out, const std::string& s) {
    if (s == "watch") out = VideoOutcome::Watch;
    else if (s == "skip") out = VideoOutcome::Skip;
    else if (s == "fail") out = VideoOutcome::Fail;
    else return Status::Fail("expected watch, skip or fail");
    return Status::Ok();
}
Status ExpectMessage(PushMessageAt& out, const json& v) {
    const char* what = "expected {\"at\": seconds, \"from\": sender text}";
    if (!v.is_object()) return Status::Fail(what);
    // An unexpected key fails the message, so a misspelt "form" is reported instead of leaving the
    // sender empty.
    for (auto& [k, x] : v.items()) {
        if (k != "at" && k != "from") return Status::Fail(what);
    }
    // contains() guards the lookup: on a const json, operator[] with a key that is absent is
    // undefined behaviour.
    if (!v.contains("at") || !ExpectSeconds(out.at, v["at"])) return Status::Fail(what);
    // The sender is optional; clearing it first keeps an old one in `out` from passing as this
    // message's.
    out.from.clear();
    if (v.contains("from") && !ExpectText(out.from, v["from"])) return Status::Fail(what);
    return Status::Ok();
}

Setting BoolSetting(bool SdkConfig::*m) {
    return {[m](SdkConfig& c, const json& v) { return ExpectBool(c.*m, v); },
            [m](SdkConfig& c, const std::string& s) { return ExpectBoolText(c.*m, s); }};
}
Setting SecondsSetting(double SdkConfig::*m) {
    return {[m](SdkConfig& c, const json& v) { return ExpectSeconds(c.*m, v); },
            [m](SdkConfig& c, const std::string& s) { return ExpectSecondsText(c.*m, s); }};
}
// Takes a function rather than a member pointer because some fields lie deeper, as in c.ids.appId,
// which a pointer to a member of SdkConfig cannot name. `nonEmpty` refuses "" from both sources.
Setting TextSetting(std::function<std::string&(SdkConfig&)> field, bool nonEmpty, bool secret = false) {
    Setting s;
    s.fromJson = [field, nonEmpty](SdkConfig& c, const json& v) {
        return nonEmpty ? ExpectId(field(c), v) : ExpectText(field(c), v);
    };
    s.fromText = [field, nonEmpty](SdkConfig& c, const std::string& t) {
        if (nonEmpty && t.empty()) return Status::Fail("expected a non-empty text");
        field(c) = t;
        return Status::Ok();
    };
    s.secret = secret;
    return s;
}

// Built on the first call and constant afterwards, so references and iterators into it stay valid.
// The map orders its keys, which also fixes the order of the known settings listed in messages.
const std::map<std::string, Setting>& Settings() {
    static const std::map<std::string, Setting> table = [] {
        std::map<std::string, Setting> t;
        t["video.rewarded.fill"] = BoolSetting(&SdkConfig::videoRewardedFill);
        t["video.default.fill"] = BoolSetting(&SdkConfig::videoDefaultFill);
        t["video.defaultPlacement"] = TextSetting([](SdkConfig& c) -> std::string& { return c.videoDefaultPlacement; }, true);
        t["video.readyDelay"] = SecondsSetting(&SdkConfig::videoReadyDelay);
        t["video.length"] = SecondsSetting(&SdkConfig::videoLength);
        t["video.outcome"] = {[](SdkConfig& c, const json& v) {
                                  return v.is_string() ? ExpectOutcome(c.videoOutcome, v.get<std::string>())
                                                       : Status::Fail("expected watch, skip or fail");
                              },
                              [](SdkConfig& c, const std::string& s) { return ExpectOutcome(c.videoOutcome, s); }};
        t["ads.appId"] = TextSetting([](SdkConfig& c) -> std::string& { return c.ids.appId; }, true);
        t["ads.bannerId"] = TextSetting([](SdkConfig& c) -> std::string& { return c.ids.bannerId; }, true);
        t["ads.fullScreenId"] = TextSetting([](SdkConfig& c) -> std::string& { return c.ids.fullScreenId; }, true);
        t["ads.rewardedId"] = TextSetting([](SdkConfig& c) -> std::string& { return c.ids.rewardedId; }, true);
        t["fullscreen.fill"] = BoolSetting(&SdkConfig::fullScreenFill);
        t["fullscreen.loadDelay"] = SecondsSetting(&SdkConfig::fullScreenLoadDelay);
        t["fullscreen.length"] = SecondsSetting(&SdkConfig::fullScreenLength);
        t["rewarded.fill"] = BoolSetting(&SdkConfig::rewardedFill);
        t["rewarded.loadDelay"] = SecondsSetting(&SdkConfig::rewardedLoadDelay);
        t["rewarded.failMessage"] = TextSetting([](SdkConfig& c) -> std::string& { return c.rewardedFailMessage; }, false);
        t["rewarded.length"] = SecondsSetting(&SdkConfig::rewardedLength);
        t["rewarded.endCard"] = SecondsSetting(&SdkConfig::rewardedEndCard);
        t["rewarded.rewardType"] = TextSetting([](SdkConfig& c) -> std::string& { return c.rewardType; }, false);
        t["rewarded.rewardAmount"] = {
            [](SdkConfig& c, const json& v) {
                if (!v.is_number() || !std::isfinite(v.get<double>())) return Status::Fail("expected a number");
                c.rewardAmount = v.get<double>();
                return Status::Ok();
            },
            [](SdkConfig& c, const std::string& s) {
                return ParseDouble(s, c.rewardAmount) ? Status::Ok() : Status::Fail("expected a number");
            }};
        t["push.token"] = TextSetting([](SdkConfig& c) -> std::string& { return c.pushToken; }, true, true);
        t["push.tokenDelay"] = SecondsSetting(&SdkConfig::pushTokenDelay);
        // A file gives the whole list; each command-line setting adds one.
        t["push.messages"] = {[](SdkConfig& c, const json& v) {
                                  if (!v.is_array()) return Status::Fail("expected a list of {\"at\": seconds, \"from\": sender}");
                                  // Drops what the list held, so an empty array clears it. A bad
                                  // entry ends the loop with the earlier ones already stored;
                                  // ReadSdkConfig returns no configuration in that case.
                                  c.pushMessages.clear();
                                  for (const json& m : v) {
                                      PushMessageAt pm;
                                      if (Status st = ExpectMessage(pm, m); !st) return st;
                                      c.pushMessages.push_back(pm);
                                  }
                                  return Status::Ok();
                              },
                              [](SdkConfig& c, const std::string& s) {
                                  const std::string what = "expected SECONDS:SENDER, as in 2.5:news";
                                  // Splits at the first colon, so a sender may contain more of
                                  // them: "2.5:news:eu" gives 2.5 seconds and the sender
                                  // "news:eu". "2.5:" gives an empty sender.
                                  auto colon = s.find(':');
                                  if (colon == std::string::npos) return Status::Fail(what);
                                  PushMessageAt pm;
                                  if (!ExpectSecondsText(pm.at, s.substr(0, colon))) return Status::Fail(what);
                                  pm.from = s.substr(colon + 1);
                                  c.pushMessages.push_back(pm);
                                  return Status::Ok();
                              }};
        t["rate.remindAfter"] = {[](SdkConfig& c, const json& v) {
                                     // A JSON 3.0 is refused, as it is stored as a floating-point
                                     // number.
                                     if (!v.is_number_integer() || v.get<long long>() < 1 || v.get<long long>() > 1000000) {
                                         return Status::Fail("expected a whole number from 1 to 1000000");
                                     }
                                     c.rate.remindAfter = v.get<int>();
                                     return Status::Ok();
                                 },
                                 [](SdkConfig& c, const std::string& s) {
                                     int n = 0;
                                     auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
                                     // from_chars stops at the first character that does not fit,
                                     // so the end must be compared: "12x" reads 12 but leaves p at
                                     // the x and fails. An empty text and a number too large for
                                     // int fail through ec.
                                     if (ec != std::errc() || p != s.data() + s.size() || n < 1 || n > 1000000) {
                                         return Status::Fail("expected a whole number from 1 to 1000000");
                                     }
                                     c.rate.remindAfter = n;
                                     return Status::Ok();
                                 }};
        t["rate.storeLink"] = TextSetting([](SdkConfig& c) -> std::string& { return c.rate.storeLink; }, false);
        t["rate.feedbackMail"] = TextSetting([](SdkConfig& c) -> std::string& { return c.rate.feedbackMail; }, false);
        return t;
    }();
    return table;
}

std::string UnknownKey(const std::string& key) {
    return "unknown stand-in setting '" + Clipped(key) + "'; known settings: " + [] {
        std::string s;
        for (const auto& k : SdkConfigKeys()) s += (s.empty() ? "" : ", ") + k;
        return s;
    }();
}

/// Flattens {"video": {"readyDelay": 3}} into "video.readyDelay"; lists and
/// plain values are leaves.
void Flatten(const json& v, const std::string& prefix, std::vector<std::pair<std::string, json>>& out) {
    // The root has an empty prefix, which is no setting, so it is opened. A key that is a setting
    // stops the descent even when its value is an object, and its converter then refuses the wrong
    // type. A dotted key at the top, {"video.readyDelay": 3}, gives the same leaf as the nested
    // form.
    if (v.is_object() && !(Settings().count(prefix))) {
        for (auto& [k, x] : v.items()) Flatten(x, prefix.empty() ? k : prefix + "." + k, out);
        return;
    }
    out.emplace_back(prefix, v);
}

}  // namespace

std::vector<std::string> SdkConfigKeys() {
    std::vector<std::string> keys;
    for (const auto& [k, s] : Settings()) keys.push_back(k);
    return keys;
}

Status ApplySdkConfigText(const std::string& text, const std::string& name, SdkConfig& out) {
    // Comes before parsing and before Flatten, which calls itself once for each level of objects.
    if (Status nesting = CheckJsonNesting(text); !nesting) return Status::Fail(name + ": " + nesting.message());
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        // Syntax errors, and numbers out of range such as 1e99999.
        return Status::Fail(name + ": not valid JSON: " + e.what());
    }
    if (!doc.is_object()) return Status::Fail(name + ": expected a JSON object of settings, as in {\"video\": {\"readyDelay\": 3}}");
    std::vector<std::pair<std::string, json>> leaves;
    Flatten(doc, "", leaves);
    // Leaves are applied in order, so on failure `out` keeps the settings before the bad one.
    // Objects iterate by key: with both "video": {"readyDelay": 2} and "video.readyDelay": 1 in a
    // file, the dotted one comes later and wins.
    for (const auto& [key, value] : leaves) {
        // Skips a plain value or a list under "about" at the top level; "video.about", or a
        // non-empty object under "about", yields another key and is refused as unknown.
        if (key == "about") continue;  // a free comment
        auto it = Settings().find(key);
        if (it == Settings().end()) return Status::Fail(name + ": " + UnknownKey(key));
        if (Status st = it->second.fromJson(out, value); !st) {
            return Status::Fail(name + ": setting '" + key + "': " + st.message());
        }
    }
    return Status::Ok();
}

// Later sources win: with readyDelay 4 in the file and --sdk video.readyDelay=1, the result is 1.
// push.messages is the exception, as each command-line value is added to the file's list. The
// first error is returned alone, without a partly filled configuration.
Result<SdkConfig> ReadSdkConfig(const Options& options) {
    SdkConfig out;
    if (!options.sdkConfig.empty()) {
        Result<std::string> text = ReadTextFile(options.sdkConfig);
        if (!text) return text.status();
        if (Status st = ApplySdkConfigText(*text, options.sdkConfig, out); !st) return st;
    }
    for (const auto& [key, value] : options.sdkSets) {
        auto it = Settings().find(key);
        if (it == Settings().end()) return Status::Fail("--sdk " + Clipped(key) + "=...: " + UnknownKey(key));
        if (Status st = it->second.fromText(out, value); !st) {
            // The value of a secret setting is left out of the message, and the converters' own
            // messages are fixed phrases that do not repeat it.
            std::string shown = it->second.secret ? "(hidden)" : "'" + Clipped(value) + "'";
            return Status::Fail("--sdk " + key + ": " + shown + " is not valid; " + st.message());
        }
    }
    return out;
}

}  // namespace knack

// Script words for the ad networks, analytics, the app state and the UTC clock, over the sandbox.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>

#include "ads/all_ads_settings.h"
#include "driver/script_hooks.h"
#include "engine/core/world.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "sdk/install.h"

namespace mf::app {

namespace {

// Lets a script play the part of the ad networks. Words are looked up in name tables, the matching
// callback is fired into the sandbox, and frames are then run so that work it queued can finish.
// Conditions read back the calls and events the sandbox has recorded. g_started holds back ad
// callbacks and app state changes until sdk_script_started; sdk_script_begin resets it, so it has
// to run before the first line of the script.
bool g_started = false;
// Upper limit for settle, about 0.13 s of game time at 60 frames a second. Without it, work that
// queues itself again on each frame would keep the loop going forever.
constexpr int kSettleFrames = 8;

// Leaves out untouched when the word is unknown. Callers pass an uninitialized enum, so they must
// return on false before reading it.
template <class E>
bool pick(const std::map<std::string, E>& names, const std::string& word, E& out) {
  auto it = names.find(word);
  if (it == names.end()) return false;
  out = it->second;
  return true;
}

// The map is sorted by key, so the names come out alphabetically and not as written in the table:
// the banner table gives "failed|loaded".
template <class E>
std::string choices(const std::map<std::string, E>& names) {
  std::string s;
  for (const auto& [k, v] : names) s += (s.empty() ? "" : "|") + k;
  return s;
}

// Work the callback queued for the main thread runs before the next script line, as at the next frame.
void settle(sdk::Sandbox& sb) {
  // With nothing pending no frame runs, so a callback that queues no work does not move the game
  // on.
  for (int i = 0; i < kSettleFrames && sb.pending_main_thread() > 0; ++i)
    engine::World::get().frame(1.0 / 60.0);
}

// VIDEO_PLACEMENT and REWARDED_VIDEO_PLACEMENT stand for the manager's ids; any other word is an id.
std::string placement_id(const std::string& word) {
  // Until the manager instance exists, the ids are read from the settings instead, so the two
  // words can be used either way.
  const AllAdsSettings* m = AllAdsSettings::Instance.get();
  if (word == "VIDEO_PLACEMENT") return m ? m->VIDEO_PLACEMENT : settings::text("ads.video_placement");
  if (word == "REWARDED_VIDEO_PLACEMENT")
    return m ? m->REWARDED_VIDEO_PLACEMENT : settings::text("ads.rewarded_video_placement");
  return word;
}

// Returns an empty string on success and the message otherwise, which is what run_ads tests before
// it settles. w[2] is the kind and w[3] its event.
std::string fire_primary(sdk::Sandbox& sb, const std::vector<Word>& w) {
  using namespace sdk;
  std::string error;
  const std::string kind = w.size() > 2 ? w[2].text : "";
  // The one form without an event word, so it must be handled before the test for exactly four
  // words.
  if (kind == "init-complete" && w.size() == 3) return sb.fire_primary_init(error) ? "" : error;
  if (w.size() != 4) return "usage: ads primary init-complete | ads primary KIND EVENT";
  const std::string& ev = w[3].text;
  if (kind == "banner" || kind == "rect") {
    static const std::map<std::string, BannerEvent> names{{"loaded", BannerEvent::Loaded},
                                                          {"failed", BannerEvent::Failed}};
    BannerEvent e;
    if (!pick(names, ev, e)) return "ads primary " + kind + ": expected " + choices(names);
    return sb.fire_banner(kind == "banner" ? AdSize::Banner : AdSize::MediumRectangle, e, error) ? "" : error;
  }
  if (kind == "interstitial" || kind == "splash") {
    static const std::map<std::string, InterstitialEvent> names{
        {"loaded", InterstitialEvent::Loaded},
        {"failed-to-load", InterstitialEvent::FailedToLoad},
        {"opened", InterstitialEvent::Opened},
        {"failed-to-show", InterstitialEvent::FailedToShow},
        {"closed", InterstitialEvent::Closed}};
    InterstitialEvent e;
    if (!pick(names, ev, e)) return "ads primary " + kind + ": expected " + choices(names);
    // Both kinds share one event table and differ only in the slot they fire into.
    const auto slot = kind == "interstitial" ? InterstitialSlot::Main : InterstitialSlot::Splash;
    return sb.fire_interstitial(slot, e, error) ? "" : error;
  }
  if (kind == "rewarded") {
    static const std::map<std::string, RewardedEvent> names{{"loaded", RewardedEvent::Loaded},
                                                            {"opened", RewardedEvent::Opened},
                                                            {"failed-to-show", RewardedEvent::FailedToShow},
                                                            {"earned", RewardedEvent::Earned},
                                                            {"closed", RewardedEvent::Closed}};
    RewardedEvent e;
    if (!pick(names, ev, e)) return "ads primary rewarded: expected " + choices(names);
    return sb.fire_rewarded(e, error) ? "" : error;
  }
  if (kind == "appopen") {
    static const std::map<std::string, AppOpenEvent> names{
        {"loaded", AppOpenEvent::Loaded},
        {"load-failed", AppOpenEvent::LoadFailed},
        {"presented", AppOpenEvent::Presented},
        {"failed-to-present", AppOpenEvent::FailedToPresent},
        {"dismissed", AppOpenEvent::Dismissed},
        {"impression", AppOpenEvent::Impression},
        {"paid", AppOpenEvent::Paid}};
    AppOpenEvent e;
    if (!pick(names, ev, e)) return "ads primary appopen: expected " + choices(names);
    return sb.fire_app_open(e, error) ? "" : error;
  }
  return "ads primary: expected init-complete, banner, rect, interstitial, splash, rewarded or appopen, got "
         "\"" +
         kind + "\"";
}

std::string fire_video(sdk::Sandbox& sb, const std::vector<Word>& w) {
  using namespace sdk;
  std::string error;
  const std::string ev = w.size() > 2 ? w[2].text : "";
  // Both outcomes use the same call; the flag is true for init-complete and false for init-failed.
  if ((ev == "init-complete" || ev == "init-failed") && w.size() == 3)
    return sb.fire_video_init(ev == "init-complete", error) ? "" : error;
  static const std::map<std::string, VideoEvent> names{{"loaded", VideoEvent::Loaded},
                                                       {"load-failed", VideoEvent::LoadFailed},
                                                       {"show-start", VideoEvent::ShowStart},
                                                       {"show-click", VideoEvent::ShowClick},
                                                       {"show-failure", VideoEvent::ShowFailure},
                                                       {"show-complete", VideoEvent::ShowComplete}};
  VideoEvent e;
  // An init word followed by anything extra also ends here, because the table does not contain it.
  if (!pick(names, ev, e) || w.size() < 4)
    return "usage: ads video init-complete|init-failed | ads video EVENT PLACEMENT [completed|skipped|error]";
  // Only show-complete takes a fifth word that replaces this value; the other events pass
  // Completed along merely to fill the argument.
  VideoCompletion state = VideoCompletion::Completed;
  if (e == VideoEvent::ShowComplete) {
    static const std::map<std::string, VideoCompletion> states{{"completed", VideoCompletion::Completed},
                                                               {"skipped", VideoCompletion::Skipped},
                                                               {"error", VideoCompletion::Unknown}};
    // The state has no default in the script: a show-complete line must have exactly five words,
    // the last one from the table above.
    if (w.size() != 5 || !pick(states, w[4].text, state))
      return "usage: ads video show-complete PLACEMENT completed|skipped|error";
  } else if (w.size() != 4) {
    return "usage: ads video " + ev + " PLACEMENT";
  }
  return sb.fire_video(e, placement_id(w[3].text), state, error) ? "" : error;
}

std::string run_ads(sdk::Sandbox& sb, const std::vector<Word>& w) {
  const std::string what = w.size() > 1 ? w[1].text : "";
  // Handled before the g_started test, so a script can switch automatic mode before "start".
  if (what == "auto") {
    if (w.size() != 3 || (w[2].text != "on" && w[2].text != "off")) return "usage: ads auto on|off";
    sb.set_automatic(w[2].text == "on");
    return "";
  }
  if (!g_started) return "\"ads " + what + "\" needs the game running; put \"start\" before it";
  std::string error;
  if (what == "primary") {
    error = fire_primary(sb, w);
  } else if (what == "video") {
    error = fire_video(sb, w);
  } else if (what == "analytics") {
    if (w.size() != 3 || (w[2].text != "available" && w[2].text != "unavailable"))
      return "usage: ads analytics available|unavailable";
    if (!sb.fire_analytics(w[2].text == "available", error)) return error;
  } else {
    return "usage: ads auto|primary|video|analytics ...";
  }
  // Frames run only after a callback was accepted; a refused one leaves the game where it was.
  if (error.empty()) settle(sb);
  return error;
}

// Builds the "what was seen" part of a failed adcall check. Empty units and positions are left
// out, so a call with a name alone prints as just that name.
std::string calls_text(const sdk::Sandbox& sb) {
  std::string s;
  for (const auto& c : sb.calls())
    s += (s.empty() ? "" : ", ") + c.name + (c.unit.empty() ? "" : " " + c.unit) +
         (c.position.empty() ? "" : " " + c.position);
  return s.empty() ? "no ad calls" : "the ad calls: " + s;
}

std::string events_text(const std::vector<std::string>& events) {
  std::string s;
  for (const auto& e : events) s += (s.empty() ? "" : " ") + e;
  return events.empty() ? "no events" : "the events " + s;
}

}  // namespace

// Expects at least one word. True means the line belonged here, whether or not it worked; error
// tells which.
bool run_sdk_command(const std::vector<Word>& words, std::string& error) {
  const std::string& w = words[0].text;
  if (w != "ads" && w != "adcalls" && w != "app" && w != "clock") return false;
  error.clear();
  sdk::Sandbox* sb = sdk::sandbox();
  // Comes before the sandbox test, since moving the clock needs neither the sandbox nor a started
  // game.
  if (w == "clock") {
    double s = 0;
    char* end = nullptr;
    if (words.size() == 3 && words[1].text == "advance") s = std::strtod(words[2].text.c_str(), &end);
    // end stays null when the shape of the line is wrong, and points at leftover text for a word
    // such as "5s"; both are refused.
    if (words.size() != 3 || words[1].text != "advance" || !end || *end || !std::isfinite(s) || s < 0) {
      error = "usage: clock advance SECONDS";
      return true;
    }
    // Rounds to whole seconds, halves upward: 2.5 advances 3 seconds and 0.4 advances none.
    clock::advance(std::chrono::seconds(std::llround(s)));
    return true;
  }
  if (!sb) {
    error = "the ad sandbox is not installed in this run";
    return true;
  }
  if (w == "adcalls") {
    if (words.size() != 2 || words[1].text != "clear") {
      error = "usage: adcalls clear";
    } else {
      sb->clear_calls();
    }
    return true;
  }
  if (w == "app") {
    if (words.size() != 2 || (words[1].text != "background" && words[1].text != "foreground")) {
      error = "usage: app background|foreground";
    } else if (!g_started) {
      error = "\"app\" needs the game running; put \"start\" before it";
    } else {
      sb->fire_app_state(words[1].text == "background" ? sdk::AppState::Background
                                                       : sdk::AppState::Foreground);
      settle(*sb);
    }
    return true;
  }
  error = run_ads(*sb, words);
  return true;
}

HookCheck check_sdk_condition(const std::vector<Word>& words) {
  // A lone "no" is not treated as a negation; it falls through to Unknown like other foreign
  // words.
  const bool negate = words[0].text == "no" && words.size() > 1;
  const std::size_t i = negate ? 1 : 0;
  const std::string& w = words[i].text;
  if (w != "event" && w != "events" && w != "adcall") return {};
  if (negate && w == "events")
    return {HookCheck::Error, "\"no events\" is not a condition; use \"no event NAME\""};
  const sdk::Sandbox* sb = sdk::sandbox();
  if (!sb) return {HookCheck::Error, "the ad sandbox is not installed in this run"};
  // For "no adcall NAME UNIT" there are 4 words and i is 1, so n is 2.
  const std::size_t n = words.size() - i - 1;  // words after the condition's name
  if (w == "adcall") {
    if (n < 1 || n > 3) return {HookCheck::Error, "usage: [no] adcall NAME [UNIT] [POSITION]"};
    const bool seen =
        sb->called(words[i + 1].text, n >= 2 ? words[i + 2].text : "", n == 3 ? words[i + 3].text : "");
    // Covers both forms: a seen call satisfies the plain condition, an unseen one the negated
    // condition.
    if (seen != negate) return {HookCheck::Held, ""};
    return {HookCheck::NotHeld, calls_text(*sb)};
  }
  const auto events = sb->events();
  if (w == "events") {
    std::vector<std::string> want;
    for (std::size_t k = i + 1; k < words.size(); ++k) want.push_back(words[k].text);
    if (want.empty()) return {HookCheck::Error, "usage: events NAME..."};
    // Compares the whole lists, so order and repeats count: "events A B" does not hold when A, B,
    // A were recorded.
    return want == events ? HookCheck{HookCheck::Held, ""}
                          : HookCheck{HookCheck::NotHeld, events_text(events)};
  }
  if (n != 1) return {HookCheck::Error, negate ? "usage: no event NAME" : "usage: event NAME"};
  bool seen = false;
  // The name must match exactly, but its place in the list and the number of times it occurs do
  // not matter.
  for (const auto& e : events) seen = seen || e == words[i + 1].text;
  if (seen != negate) return {HookCheck::Held, ""};
  return {HookCheck::NotHeld, events_text(events)};
}

// Turns automatic mode off, so a script that wants it must say "ads auto on".
void sdk_script_begin() {
  g_started = false;
  if (auto* sb = sdk::sandbox()) sb->set_automatic(false);
}

// Drops whatever was recorded before the start, so later conditions, above all the exact list of
// "events", see only what follows. It must therefore run before the first scene can record
// anything.
void sdk_script_started() {
  g_started = true;
  if (auto* sb = sdk::sandbox()) {
    sb->clear_calls();
    sb->clear_events();
  }
}

}  // namespace mf::app

#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "machine/machine.h"
#include "platform/controller_keys.h"
#include "platform/key_places.h"

namespace bkt {

// The players' inputs in the page: its key events (by the layout, or with the
// page setting ?key-places by the keys' places) and gamepads, which the page
// looks at only while one is connected. Both become keys in the PC's key
// buffer, exactly as typed keys do.
class WebInputs {
  public:
    WebInputs();

    // Takes the page's key events and gamepad looks, and the repeats of held
    // gamepad controls that are due.
    void take(Machine& machine, std::int64_t now_ns);
    // How long a wait for input may last, at most `idle_ms`, so that a held
    // control's repeat comes in time.
    double wait_ms(double idle_ms, std::int64_t now_ns) const;
    // The keys for which `refuses` says true are not taken (in a battle, the
    // sets the computer plays). May be empty.
    // Typed keys go to `taker` instead of the machine's key buffer.
    void hand_typed_keys_to(Host::KeyTaker taker) { key_taker_ = std::move(taker); }
    void refuse_keys(std::function<bool(const std::string& key)> refuses) {
        refuses_key_ = std::move(refuses);
    }

  private:
    void push(Machine& machine, const PostedKey& press) const;

    bool key_places_;
    ControllerKeys controllers_;
    std::function<bool(const std::string&)> refuses_key_;
    Host::KeyTaker key_taker_;
};

}  // namespace bkt

/*
 * Hands key texts out in the order they were accepted.
 */
#include "machine/key_buffer.h"

namespace bkt {

bool KeyBuffer::push(std::string key) {
    if (full()) return false;
    keys_.push_back(std::move(key));
    // `key` was moved from above, so the observer gets the stored element.
    if (entry_observer_) entry_observer_(keys_.back());
    return true;
}

std::string KeyBuffer::pop() {
    if (keys_.empty()) return {};
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

}  // namespace bkt

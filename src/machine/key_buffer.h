#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace bkt {

// Key texts as the game reads them: one character for an ordinary key, or
// character 0 followed by a letter for a cursor key.
namespace keys {
inline const std::string enter = "\r";
inline const std::string esc = "\x1b";
inline const std::string backspace = "\b";
inline const std::string tab = "\t";
inline const std::string space = " ";
inline const std::string up = std::string("\0H", 2);
inline const std::string down = std::string("\0P", 2);
inline const std::string left = std::string("\0K", 2);
inline const std::string right = std::string("\0M", 2);
}  // namespace keys

// The PC's type-ahead buffer: keys wait here until the program reads them. It
// holds at most `capacity` keys; a key pressed while it is full is dropped.
class KeyBuffer {
  public:
    static constexpr std::size_t capacity = 15;

    bool push(std::string key);  // false when the buffer was full and the key dropped
    bool empty() const { return keys_.empty(); }
    bool full() const { return keys_.size() >= capacity; }
    std::size_t size() const { return keys_.size(); }
    std::string pop();  // "" when empty
    void clear() { keys_.clear(); }

    // Told of every key that enters the buffer, whoever pushed it (a recording
    // listens here); dropped keys are not told.
    void set_entry_observer(std::function<void(const std::string& key)> observer) {
        entry_observer_ = std::move(observer);
    }

  private:
    std::deque<std::string> keys_;
    std::function<void(const std::string&)> entry_observer_;
};

}  // namespace bkt

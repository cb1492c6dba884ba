#include "app/script_player.h"

#include <iostream>

#include "app/image_files.h"
#include "app/output_file.h"
#include "app/text_dump.h"
#include "machine/machine.h"

namespace bkt {

namespace {
std::string write_text_dump_file(const std::string& path, const Machine& machine) {
    return write_output_file(path,
                             text_dump(machine.framebuffer(), machine.mode(), machine.font()));
}

std::string write_screenshot_file(const std::string& path, const Machine& machine) {
    return write_png(path, machine.framebuffer());
}
}  // namespace

ScriptPlayer::ScriptPlayer(InputScript script) : script_(std::move(script)) {
    begin_item();
}

void ScriptPlayer::begin_item() {
    if (!finished()) next_key_byte_ = script_.items[next_].first;
}

bool ScriptPlayer::deliver_keys(Machine& machine, const ScriptItem& item) {
    while (next_key_byte_ < item.last) {
        std::size_t after = next_key_byte_;
        // A scripted typist waits for room rather than losing keys.
        if (!machine.key_buffer().push(script_.keys.next(after))) return false;
        next_key_byte_ = after;
        if (machine.now_ns() > item.time_ns && !first_late_key_)
            first_late_key_ = LateKey{item.line, machine.now_ns() - item.time_ns};
    }
    return true;
}

void ScriptPlayer::deliver_due(Machine& machine) {
    while (next_ < script_.items.size() && script_.items[next_].time_ns <= machine.now_ns()) {
        const ScriptItem& item = script_.items[next_];
        std::string error;
        switch (item.kind) {
            case ScriptItem::Kind::keys:
                if (!deliver_keys(machine, item)) return;
                break;
            case ScriptItem::Kind::screenshot:
                error = write_screenshot_file(script_.paths[item.first], machine);
                break;
            case ScriptItem::Kind::text_dump:
                error = write_text_dump_file(script_.paths[item.first], machine);
                break;
            case ScriptItem::Kind::stop:
                ++next_;
                begin_item();
                throw HostStop{item.stop_reason};
        }
        if (!error.empty()) {
            std::cerr << "boundarium: " << error << '\n';
            capture_failed_ = true;
        }
        ++next_;
        begin_item();
    }
}

std::optional<std::int64_t> ScriptPlayer::next_time_ns() const {
    if (finished()) return std::nullopt;
    return script_.items[next_].time_ns;
}

std::int64_t ScriptPlayer::last_item_time_ns() const {
    return script_.items.empty() ? 0 : script_.items.back().time_ns;
}

}  // namespace bkt

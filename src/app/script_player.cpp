#include "app/script_player.h"

#include <fstream>
#include <iostream>

#include "app/image_files.h"
#include "app/text_dump.h"
#include "machine/machine.h"

namespace bkt {

namespace {
void write_text_dump_file(const std::string& path, const Machine& machine) {
    std::ofstream out(path, std::ios::binary);
    out << text_dump(machine.framebuffer(), machine.mode(), machine.font());
    if (!out) std::cerr << "boundarium: cannot write the text dump " << path << '\n';
}

void write_screenshot_file(const std::string& path, const Machine& machine) {
    const std::string error = write_png(path, machine.framebuffer());
    if (!error.empty()) std::cerr << "boundarium: " << error << '\n';
}
}  // namespace

void ScriptPlayer::deliver_due(Machine& machine) {
    while (next_ < items_.size() && items_[next_].time_ns <= machine.now_ns()) {
        const ScriptItem& item = items_[next_];
        switch (item.kind) {
            case ScriptItem::Kind::key:
                // A scripted typist waits for room rather than losing keys.
                if (!machine.key_buffer().push(item.key)) return;
                if (machine.now_ns() > item.time_ns && !first_late_key_)
                    first_late_key_ = LateKey{item.line, machine.now_ns() - item.time_ns};
                break;
            case ScriptItem::Kind::screenshot:
                write_screenshot_file(item.path, machine);
                break;
            case ScriptItem::Kind::text_dump:
                write_text_dump_file(item.path, machine);
                break;
            case ScriptItem::Kind::stop:
                ++next_;
                throw HostStop{item.stop_reason};
        }
        ++next_;
    }
}

std::optional<std::int64_t> ScriptPlayer::next_time_ns() const {
    if (finished()) return std::nullopt;
    return items_[next_].time_ns;
}

std::int64_t ScriptPlayer::last_item_time_ns() const {
    return items_.empty() ? 0 : items_.back().time_ns;
}

}  // namespace bkt

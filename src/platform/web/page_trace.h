#pragma once
#include <ostream>
#include <streambuf>
#include <string>

namespace bkt {

// A stream whose lines go to the page (the trace, when asked for).
class PageTraceStream final : public std::ostream {
  public:
    PageTraceStream() : std::ostream(&buffer_) {}

  private:
    class LineBuffer final : public std::streambuf {
      protected:
        int_type overflow(int_type c) override;

      private:
        std::string line_;
    };
    LineBuffer buffer_;
};

}  // namespace bkt

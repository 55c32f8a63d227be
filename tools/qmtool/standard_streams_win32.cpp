// The C runtime opens the standard streams in text mode, which would turn LF into CR LF on the
// way out, and drop the CR of CR LF and end at a byte 0x1A on the way in.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <vector>

#include "standard_streams.h"

namespace qmtool {

bool standardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

void readStandardInputAsBytes() { _setmode(_fileno(stdin), _O_BINARY); }

void writeStandardOutputAsBytes() { _setmode(_fileno(stdout), _O_BINARY); }

namespace {

// LF becomes CR LF on the way into a large buffer, which goes to stdout in one write.
class CrLfBlocks : public std::streambuf {
  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? 0 : c;
        const char character = traits_type::to_char_type(c);
        return xsputn(&character, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        for (std::streamsize i = 0; i < count; ++i) {
            if (text[i] == '\n') buffer_.push_back('\r');
            buffer_.push_back(text[i]);
            if (buffer_.size() >= kBlock && sync() != 0) return i + 1;
        }
        return count;
    }

    int sync() override {
        const bool written =
            std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) == buffer_.size();
        buffer_.clear();
        return written && std::fflush(stdout) == 0 ? 0 : -1;
    }

  private:
    static constexpr std::size_t kBlock = 1 << 16;
    std::vector<char> buffer_;
};

}  // namespace

std::ostream& standardOutputLines() {
    static CrLfBlocks blocks;
    static std::ostream out(&blocks);
    std::cout.flush();
    std::fflush(stdout);
    writeStandardOutputAsBytes();
    return out;
}

}  // namespace qmtool

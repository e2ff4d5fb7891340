// Capture of a standard stream: everything written to the stream is copied
// into a shared log sink and still reaches the stream's own buffer.
#pragma once

#include <cstring>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>

namespace zev
{
// The text captured from all streams, behind the one lock that the captures
// and the drain share, so no writer's text is split or lost while another
// thread writes or the log empties the buffer.
//
// Nobody drains it while the log's window is closed, so it keeps only the
// last part of the text: past max_bytes the oldest text is dropped down to
// half of it (from a line start), and the next drain begins by saying how
// much was dropped.
struct log_sink
{
    static constexpr std::size_t default_max_bytes = 8u << 20;

    std::mutex mutex;
    std::ostringstream buffer;
    std::size_t max_bytes = default_max_bytes;
    unsigned long long dropped_bytes = 0;

    // Returns the captured text and empties the buffer.
    std::string drain()
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::string text = buffer.str();
        buffer.str(std::string());
        if (dropped_bytes > 0)
        {
            text.insert(0, "[" + std::to_string(dropped_bytes) +
                               " bytes of earlier log text were dropped while the log was not shown]\n");
            dropped_bytes = 0;
        }
        return text;
    }

    // Under the lock: drops the oldest text once the buffer holds more than max_bytes.
    void keep_within_bound()
    {
        const auto size = static_cast<std::size_t>(buffer.tellp());
        if (size <= max_bytes)
            return;
        const std::string text = buffer.str();
        std::size_t cut = text.size() - max_bytes / 2;
        const std::size_t line_end = text.find('\n', cut);
        if (line_end != std::string::npos)
            cut = line_end + 1;
        dropped_bytes += cut;
        buffer.str(std::string());
        buffer.write(text.data() + cut, static_cast<std::streamsize>(text.size() - cut));
    }
};

// Installs itself as the stream's buffer and puts the earlier one back when
// destroyed. Text collects in a 1022-character buffer and is handed over as one
// chunk, to the sink first and then to the earlier buffer, when the stream is
// flushed or a character arrives while the buffer is full (a chunk of 1023).
// A chunk ends at its first NUL. Text still pending at destruction is dropped.
// The sink and the earlier buffer (the console) both get every chunk.
//
// The stream buffer keeps no put area of its own: every write comes through
// xsputn or overflow, which take the sink's lock, so one insertion from one
// thread always stays whole.
template <class Char>
class copy_streambuf : public std::basic_streambuf<Char>
{
public:
    using traits = typename std::basic_streambuf<Char>::traits_type;
    using int_type = typename traits::int_type;
    static constexpr std::size_t capacity = 1022;

    copy_streambuf(std::basic_ostream<Char>& stream, log_sink& sink) : stream(stream), sink(sink)
    {
        std::lock_guard<std::mutex> guard(sink.mutex);
        saved_buffer = stream.rdbuf(this);
    }

    ~copy_streambuf() override
    {
        std::lock_guard<std::mutex> guard(sink.mutex);
        stream.rdbuf(saved_buffer);
    }

    copy_streambuf(const copy_streambuf&) = delete;
    copy_streambuf& operator=(const copy_streambuf&) = delete;

protected:
    int sync() override
    {
        std::lock_guard<std::mutex> guard(sink.mutex);
        hand_over();
        return 0;
    }

    int_type overflow(int_type c) override
    {
        std::lock_guard<std::mutex> guard(sink.mutex);
        if (traits::eq_int_type(c, traits::eof()))
        {
            hand_over();
            return 0;
        }
        put(traits::to_char_type(c));
        return c;
    }

    std::streamsize xsputn(const Char* text, std::streamsize count) override
    {
        std::lock_guard<std::mutex> guard(sink.mutex);
        for (std::streamsize i = 0; i < count; ++i)
            put(text[i]);
        return count;
    }

private:
    // Under the lock.
    void put(Char c)
    {
        if (pending == capacity)
        {
            characters[pending++] = c;
            hand_over();
            return;
        }
        characters[pending++] = c;
    }

    // Under the lock.
    void hand_over()
    {
        characters[pending] = Char();
        const std::size_t length = traits::length(characters);
        pending = 0;
        if (length == 0)
            return;
        sink.buffer.write(characters, static_cast<std::streamsize>(length));
        sink.keep_within_bound();
        if (saved_buffer != nullptr)
        {
            saved_buffer->sputn(characters, static_cast<std::streamsize>(length));
            saved_buffer->pubsync();
        }
    }

    std::basic_ostream<Char>& stream;
    log_sink& sink;
    std::basic_streambuf<Char>* saved_buffer = nullptr;
    Char characters[capacity + 2] = {};
    std::size_t pending = 0;
};
}  // namespace zev

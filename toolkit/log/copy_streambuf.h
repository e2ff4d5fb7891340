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
struct log_sink
{
    std::mutex mutex;
    std::ostringstream buffer;

    // Returns the captured text and empties the buffer.
    std::string drain()
    {
        std::lock_guard<std::mutex> guard(mutex);
        std::string text = buffer.str();
        buffer.str(std::string());
        return text;
    }
};

// Installs itself as the stream's buffer and puts the earlier one back when
// destroyed. Text collects in a 1022-character buffer and is handed over as one
// chunk, to the sink first and then to the earlier buffer, when the stream is
// flushed or a character arrives while the buffer is full (a chunk of 1023).
// A chunk ends at its first NUL. Text still pending at destruction is dropped.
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

// The kept encodings of planes of one value.
#include "toolkit/files/uniform_encoding_impl.h"
#include "toolkit/files/image_save.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace zev
{
namespace detail
{
namespace
{
constexpr std::size_t kept_count = 4;
constexpr int largest_kept_bytes = 4 * 1024 * 1024;

std::mutex kept_mutex;
std::condition_variable encoding_ended;
// Encodings asked ahead and not yet ended, under kept_mutex.
int asked_count = 0;

std::deque<std::pair<uniform_encoding_key, QByteArray>>& kept()
{
    static std::deque<std::pair<uniform_encoding_key, QByteArray>> encodings;
    return encodings;
}

// The keys whose encoding is under way beside.
std::vector<uniform_encoding_key>& under_way()
{
    static std::vector<uniform_encoding_key> keys;
    return keys;
}

bool is_under_way(const uniform_encoding_key& key)
{
    return std::find(under_way().begin(), under_way().end(), key) != under_way().end();
}

QByteArray kept_bytes(const uniform_encoding_key& key)
{
    for (const auto& [kept_key, encoded] : kept())
        if (kept_key == key)
            return encoded;
    return {};
}
}  // namespace

int uniform_value(const uint8_t* bytes, int64_t count)
{
    if (bytes == nullptr || count <= 0)
        return -1;
    // Each byte equals the one before it: the block compared with itself
    // shifted by one. In blocks, so that the count may exceed size_t's
    // reach of memcmp on no platform and the answer comes at the first
    // difference.
    constexpr int64_t block = int64_t(1) << 20;
    for (int64_t start = 0; start + 1 < count; start += block)
    {
        const int64_t length = std::min(block, count - 1 - start);
        if (std::memcmp(bytes + start, bytes + start + 1, std::size_t(length)) != 0)
            return -1;
    }
    return bytes[0];
}

QByteArray kept_uniform_encoding(const uniform_encoding_key& key)
{
    std::unique_lock<std::mutex> lock(kept_mutex);
    encoding_ended.wait(lock, [&key] { return !is_under_way(key); });
    return kept_bytes(key);
}

bool begin_uniform_encoding(const uniform_encoding_key& key)
{
    std::lock_guard<std::mutex> lock(kept_mutex);
    if (is_under_way(key) || !kept_bytes(key).isEmpty())
        return false;
    under_way().push_back(key);
    return true;
}

void end_uniform_encoding(const uniform_encoding_key& key)
{
    {
        std::lock_guard<std::mutex> lock(kept_mutex);
        auto& keys = under_way();
        keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    }
    encoding_ended.notify_all();
}

void keep_uniform_encoding(const uniform_encoding_key& key, const QByteArray& encoded)
{
    if (encoded.isEmpty() || encoded.size() > largest_kept_bytes)
        return;
    std::lock_guard<std::mutex> lock(kept_mutex);
    auto& encodings = kept();
    for (auto it = encodings.begin(); it != encodings.end(); ++it)
        if (it->first == key)
        {
            encodings.erase(it);
            break;
        }
    encodings.emplace_front(key, encoded);
    while (encodings.size() > kept_count)
        encodings.pop_back();
}

void uniform_encoding_asked()
{
    std::lock_guard<std::mutex> lock(kept_mutex);
    ++asked_count;
}

void uniform_encoding_done()
{
    {
        std::lock_guard<std::mutex> lock(kept_mutex);
        --asked_count;
    }
    encoding_ended.notify_all();
}
}  // namespace detail

bool wait_for_uniform_encodings_ahead(std::chrono::milliseconds limit, const std::atomic<bool>* stop)
{
    // In slices, so that a stop set meanwhile is seen soon.
    constexpr std::chrono::milliseconds slice{20};
    const auto until = std::chrono::steady_clock::now() + limit;
    std::unique_lock<std::mutex> lock(detail::kept_mutex);
    while (detail::asked_count > 0)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until || (stop != nullptr && stop->load()))
            return false;
        detail::encoding_ended.wait_for(lock, std::min<std::chrono::steady_clock::duration>(slice, until - now));
    }
    return true;
}
}  // namespace zev

#include "toolkit/image/colour_transforms.h"

#include <atomic>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include <QCryptographicHash>

#include "toolkit/image/decoder_client.h"
#include "toolkit/image/profile_work.h"

namespace zev::colour_transforms
{
namespace
{
// Header fields that differ between two writes of one profile: the date
// (bytes 24 to 35) and the profile identifier (84 to 99).
constexpr int date_offset = 24, date_size = 12;
constexpr int identifier_offset = 84, identifier_size = 16;
// Transforms remembered besides the ones images hold.
constexpr std::size_t most_remembered = 64;
// Builds given up on that may go on at once; beyond them a new profile is
// not built (a flood of hostile photos would otherwise take every core).
constexpr int most_given_up_running = 2;

std::atomic<long long> time_limit_milliseconds{3000};
std::atomic<int> given_up_running{0};

QByteArray digest(const QByteArray& profile)
{
    QByteArray comparable = profile;
    if (comparable.size() >= identifier_offset + identifier_size)
    {
        comparable.replace(date_offset, date_size, QByteArray(date_size, '\0'));
        comparable.replace(identifier_offset, identifier_size, QByteArray(identifier_size, '\0'));
    }
    return QCryptographicHash::hash(comparable, QCryptographicHash::Sha256);
}

QByteArray key_of(const recipe& wanted)
{
    QByteArray key = digest(wanted.from) + digest(wanted.to);
    for (cmsUInt32Number number : {wanted.input_format, wanted.output_format, wanted.intent, wanted.flags})
        key += QByteArray::number(qulonglong(number)) + ':';
    return key;
}

// One build on its worker: whether it was given up on, and whether it ended.
struct build_state
{
    std::mutex mutex;
    bool given_up = false;
    bool ended = false;

    void give_up()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (ended || given_up)
            return;
        given_up = true;
        ++given_up_running;
    }
    void end()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        if (given_up)
            --given_up_running;
    }
};

// What a build came to: the transform, or why none was built although the
// profiles could be read.
struct built_transform
{
    shared_transform transform;
    QString refusal;
};

built_transform build(const recipe& wanted)
{
    cmsHPROFILE from = cmsOpenProfileFromMem(wanted.from.constData(), cmsUInt32Number(wanted.from.size()));
    cmsHPROFILE to = cmsOpenProfileFromMem(wanted.to.constData(), cmsUInt32Number(wanted.to.size()));
    built_transform built;
    cmsHTRANSFORM made = nullptr;
    if (from != nullptr && to != nullptr)
        made = cmsCreateTransform(from, wanted.input_format, to, wanted.output_format, wanted.intent, wanted.flags);
    if (from != nullptr)
        cmsCloseProfile(from);
    if (to != nullptr)
        cmsCloseProfile(to);
    if (made != nullptr)
        built.transform = shared_transform(made, [](void* transform) { cmsDeleteTransform(transform); });
    return built;
}

struct entry
{
    std::shared_future<built_transform> built;
    std::shared_ptr<build_state> state;
    QString refusal;
    unsigned long long last_used = 0;
};

class cache
{
public:
    outcome shared(const recipe& wanted)
    {
        for (const QByteArray* profile : {&wanted.from, &wanted.to})
        {
            QString refused = size_refusal(profile->size());
            // A build that would run for minutes is not started: once it
            // runs, nothing stops it, also when its waiter has given up.
            if (refused.isEmpty())
                refused = work_refusal(*profile);
            if (!refused.isEmpty())
                return {nullptr, said(QStringLiteral("A colour profile is not used: ") + refused + '.')};
        }
        const QByteArray key = key_of(wanted);
        const QByteArray profiles[2] = {digest(wanted.from), digest(wanted.to)};
        std::shared_future<built_transform> built;
        std::shared_ptr<build_state> state;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // A profile whose transform took too long is slow with any other.
            for (const QByteArray& profile : profiles)
            {
                const auto slow = slow_profiles.find(profile);
                if (slow != slow_profiles.end())
                    return {nullptr, slow->second};
            }
            auto found = entries.find(key);
            if (found == entries.end())
            {
                if (given_up_running.load() >= most_given_up_running)
                    return {nullptr, said(QStringLiteral("A colour profile is not used: the transforms of other "
                                                         "profiles given up on are still being built."))};
                std::optional<entry> started = start(wanted);
                if (!started)
                    return {nullptr, said(QStringLiteral("A colour profile is not used: no thread could be "
                                                         "started to build its transform."))};
                forget_the_oldest();
                found = entries.emplace(key, std::move(*started)).first;
            }
            found->second.last_used = ++uses;
            if (!found->second.refusal.isEmpty())
                return {nullptr, found->second.refusal};
            built = found->second.built;
            state = found->second.state;
        }
        const auto limit = std::chrono::milliseconds(time_limit_milliseconds.load());
        const auto own_deadline = std::chrono::steady_clock::now() + limit;
        // A bound around the wait (a partner's command) may end it first:
        // then the command ran out of time, and the profile is not to blame.
        const bool bound_first = decoder::waits_bound::bounded(own_deadline) < own_deadline;
        // Each build is waited for alone: one that took too long says
        // nothing of the next profile's.
        const decoder::work_wait waited = decoder::wait_for_work(
            QStringLiteral("colour profile"), own_deadline,
            [&built](std::chrono::milliseconds slice) {
                return built.wait_for(slice) == std::future_status::ready;
            },
            decoder::unanswered_wait::alone);
        if (waited == decoder::work_wait::done)
        {
            const built_transform made = built.get();
            std::lock_guard<std::mutex> lock(mutex);
            if (!made.refusal.isEmpty())
            {
                const auto found = entries.find(key);
                if (found == entries.end() || found->second.refusal.isEmpty())
                    said(made.refusal);
                if (found != entries.end())
                {
                    found->second.refusal = made.refusal;
                    found->second.built = {};
                }
                return {nullptr, made.refusal};
            }
            if (made.transform != nullptr)
                for (const QByteArray& profile : profiles)
                    fast_profiles.insert(profile);
            return {made.transform, QString()};
        }
        state->give_up();
        if (waited == decoder::work_wait::timed_out && bound_first &&
            std::chrono::steady_clock::now() < own_deadline && decoder::waits_bound::current() != nullptr)
            return {nullptr, decoder::waits_bound::current()->why()};
        const QString refusal =
            waited == decoder::work_wait::cancelled
                ? QStringLiteral("A colour profile is not used: building its transform was cancelled.")
                : QStringLiteral("A colour profile is not used: its transform took longer than %1 ms to build.")
                      .arg(limit.count());
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = entries.find(key);
        if (found != entries.end() && found->second.refusal.isEmpty())
        {
            found->second.refusal = said(refusal);
            found->second.built = {};
            // The slow one of the two is the one never seen in a transform
            // built in time (a photo's profile has been, before it meets
            // the screen's). Little CMS's sRGB is never the slow one: every
            // picture falls back to it, so blaming it for the first build of
            // a process would turn colour management off for good.
            const QByteArray srgb = digest(srgb_bytes());
            for (const QByteArray& profile : profiles)
                if (profile != srgb && fast_profiles.count(profile) == 0)
                    slow_profiles.emplace(profile, found->second.refusal);
        }
        return {nullptr, found != entries.end() ? found->second.refusal : refusal};
    }

private:
    static QString said(const QString& refusal)
    {
        std::cerr << refusal.toStdString() << std::endl;
        return refusal;
    }

    static std::optional<entry> start(const recipe& wanted)
    {
        auto state = std::make_shared<build_state>();
        std::promise<built_transform> promise;
        entry made;
        made.built = promise.get_future().share();
        made.state = state;
        try
        {
            // Detached: a build given up on may outlast every waiter.
            std::thread([wanted, state, promise = std::move(promise)]() mutable {
                promise.set_value(build(wanted));
                state->end();
            }).detach();
        }
        catch (const std::system_error&)
        {
            return std::nullopt;
        }
        return made;
    }

    void forget_the_oldest()
    {
        while (entries.size() >= most_remembered)
        {
            auto oldest = entries.end();
            for (auto it = entries.begin(); it != entries.end(); ++it)
            {
                const bool ready = !it->second.built.valid() ||
                                   it->second.built.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                if (ready && (oldest == entries.end() || it->second.last_used < oldest->second.last_used))
                    oldest = it;
            }
            if (oldest == entries.end())
                return;
            entries.erase(oldest);
        }
    }

    std::mutex mutex;
    std::map<QByteArray, entry> entries;
    // Profiles given up on, with the refusal, and profiles of transforms
    // built in time (digests: a few bytes each, kept for good).
    std::map<QByteArray, QString> slow_profiles;
    std::set<QByteArray> fast_profiles;
    unsigned long long uses = 0;
};

cache& the_cache()
{
    static cache* made = new cache;  // never destroyed: builds may outlast static objects
    return *made;
}
}  // namespace

QString size_refusal(qint64 bytes)
{
    if (bytes <= largest_profile_bytes)
        return {};
    return QStringLiteral("it holds %1 bytes, more than any colour profile (at most %2)")
        .arg(bytes)
        .arg(largest_profile_bytes);
}

outcome shared(const recipe& wanted)
{
    return the_cache().shared(wanted);
}

QByteArray profile_bytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (profile == nullptr || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        return {};
    QByteArray bytes(int(size), '\0');
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return {};
    bytes.resize(int(size));
    return bytes;
}

const QByteArray& srgb_bytes()
{
    static const QByteArray bytes = [] {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        QByteArray saved = profile_bytes(srgb);
        cmsCloseProfile(srgb);
        return saved;
    }();
    return bytes;
}

std::chrono::milliseconds set_time_limit(std::chrono::milliseconds limit)
{
    return std::chrono::milliseconds(time_limit_milliseconds.exchange(limit.count()));
}

bool builds_given_up_running()
{
    return given_up_running.load() > 0;
}
}  // namespace zev::colour_transforms

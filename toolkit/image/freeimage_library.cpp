#include "toolkit/image/freeimage_library.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

// The trampolines' slots, in the order of freeimage_functions.def.
extern "C" void* zev_freeimage_slots[];
extern "C" void* zev_freeimage_slots_end[];

namespace zev::freeimage_library
{
namespace
{
#define FREEIMAGE_FUNCTION(name) #name,
constexpr const char* function_names[] = {
#include "toolkit/image/freeimage_functions.def"
};
#undef FREEIMAGE_FUNCTION

// The name the system's package gives the library's ABI.
const char* library_file_name = "libfreeimage.so.3";

std::mutex load_mutex;
std::atomic<bool> library_loaded{false};
// What every slot held before the first load (the stub that loads), for a
// test to put back.
void* unloaded_slots[std::size(function_names)];
bool unloaded_slots_kept = false;
std::atomic<bool> load_started{false};

std::size_t slots_made()
{
    return static_cast<std::size_t>(zev_freeimage_slots_end - zev_freeimage_slots);
}

[[noreturn]] void fail(const char* what, const char* name, const char* reason)
{
    std::fprintf(stderr, "ERROR: %s %s: %s\n", what, name, reason != nullptr ? reason : "not found");
    std::fflush(stderr);
    // Not exit(): its handlers could call into the library this thread is
    // still loading, and wait for it forever.
    ::_exit(EXIT_FAILURE);
}

void load_library()
{
    const std::size_t slot_count = slots_made();
    if (slot_count != std::size(function_names))
        fail("The FreeImage functions do not match their slots:", library_file_name, "rebuild the program");
    // Every function bound now, on the loading thread, not at each first call.
    void* library = ::dlopen(library_file_name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        fail("Cannot load the image library", library_file_name, ::dlerror());
    void* functions[std::size(function_names)];
    for (std::size_t i = 0; i < slot_count; ++i)
    {
        functions[i] = ::dlsym(library, function_names[i]);
        if (functions[i] == nullptr)
            fail("The image library has no function", function_names[i], ::dlerror());
    }
    if (!unloaded_slots_kept)
    {
        std::copy(zev_freeimage_slots, zev_freeimage_slots + slot_count, unloaded_slots);
        unloaded_slots_kept = true;
    }
    // A slot is read without a lock by every call: each is written whole,
    // after the library is ready.
    for (std::size_t i = 0; i < slot_count; ++i)
        __atomic_store_n(&zev_freeimage_slots[i], functions[i], __ATOMIC_RELEASE);
    library_loaded.store(true, std::memory_order_release);
}
}  // namespace

void start_loading()
{
    if (load_started.exchange(true) || loaded())
        return;
    try
    {
        std::thread(load).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the first call loads it.
    }
}

void load()
{
    if (loaded())
        return;
    const std::lock_guard<std::mutex> lock(load_mutex);
    if (!loaded())
        load_library();
}

bool loaded()
{
    return library_loaded.load(std::memory_order_acquire);
}

void use_file_name_for_tests(const char* file_name)
{
    const std::lock_guard<std::mutex> lock(load_mutex);
    library_file_name = file_name;
}

void forget_load_for_tests()
{
    const std::lock_guard<std::mutex> lock(load_mutex);
    if (!loaded())
        return;
    const std::size_t slot_count = slots_made();
    for (std::size_t i = 0; i < slot_count; ++i)
        __atomic_store_n(&zev_freeimage_slots[i], unloaded_slots[i], __ATOMIC_RELEASE);
    library_loaded.store(false, std::memory_order_release);
}
}  // namespace zev::freeimage_library

// The trampolines' first call of any function lands here.
extern "C" __attribute__((visibility("hidden"))) void zev_freeimage_load()
{
    zev::freeimage_library::load();
}

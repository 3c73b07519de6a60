#include "pdf_assemble/mapping_guard.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace sheafmill {
namespace {

// A guarded range; begin is 0 while the slot is free. lost is 0, or one
// more than the offset of the first lost byte read.
struct Slot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<std::uintptr_t> lost{0};
};

constexpr std::size_t kSlots = 4096;
std::array<Slot, kSlots> slots;
std::mutex taking;  // taking and freeing slots; never in the handler
std::uintptr_t page_size = 4096;
struct sigaction earlier_action {};

// Runs on the thread that read the lost page. Only system calls and lock-free
// atomics here.
void on_bus_error(int, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& slot : slots) {
        const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= slot.end.load(std::memory_order_acquire)) continue;
        void* page = reinterpret_cast<void*>(address & ~(page_size - 1));
        if (::mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) break;
        std::uintptr_t none = 0;
        slot.lost.compare_exchange_strong(none, address - begin + 1);
        return;  // the read runs again, on zeros
    }
    // Not a guarded page: the read runs again and meets what was there before.
    ::sigaction(SIGBUS, &earlier_action, nullptr);
}

void install_handler() {
    page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &earlier_action);
}

}  // namespace

GuardedRange::GuardedRange(const void* begin, std::size_t size) {
    static std::once_flag installed;
    std::call_once(installed, install_handler);
    std::lock_guard lock(taking);
    for (std::size_t i = 0; i < kSlots; ++i) {
        if (slots[i].begin.load(std::memory_order_relaxed) != 0) continue;
        const auto first = reinterpret_cast<std::uintptr_t>(begin);
        slots[i].lost.store(0, std::memory_order_relaxed);
        slots[i].end.store(first + size, std::memory_order_release);
        slots[i].begin.store(first, std::memory_order_release);
        slot_ = static_cast<int>(i);
        return;
    }
}

GuardedRange::~GuardedRange() {
    if (slot_ < 0) return;
    std::lock_guard lock(taking);
    slots[static_cast<std::size_t>(slot_)].begin.store(0, std::memory_order_release);
}

std::optional<std::size_t> GuardedRange::first_loss() const {
    if (slot_ < 0) return std::nullopt;
    const std::uintptr_t lost = slots[static_cast<std::size_t>(slot_)].lost.load(std::memory_order_acquire);
    if (lost == 0) return std::nullopt;
    return static_cast<std::size_t>(lost - 1);
}

}  // namespace sheafmill

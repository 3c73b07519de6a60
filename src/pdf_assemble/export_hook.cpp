/*
 * Holds one process-wide hook pointer atomically, so an export on any thread calls the latest one
 * set.
 */
#include "pdf_assemble/export_hook.hpp"

#include <atomic>

namespace sheafmill {
namespace {

std::atomic<ExportHook> hook{nullptr};

}  // namespace

void set_export_hook(ExportHook value) { hook.store(value); }

void reach(ExportPoint point) {
    if (ExportHook set = hook.load(std::memory_order_relaxed)) set(point);
}

}  // namespace sheafmill

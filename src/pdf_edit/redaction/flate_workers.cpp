/*
 * Runs Flate compression of rewritten streams on a small pool of threads. compress_into queues a
 * job and gives the stream a data provider that holds the job's shared future, so whoever reads
 * the stream later waits for that job. Worker threads take jobs from a shared deque under one
 * mutex and condition variable. The destructor lets them drain the queue before joining them.
 */
#include "pdf_edit/redaction/flate_workers.hpp"

#include <algorithm>
#include <exception>

#include <qpdf/Pipeline.hh>

#include "pdf_edit/redaction/redact_images.hpp"

namespace sheafmill {

FlateWorkers::FlateWorkers() {
    // hardware_concurrency may report 0, which the clamp turns into one thread. A report of 16
    // gives 8, capped to 4.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
    // A thread the system will not start leaves the work to those that did,
    // or to the caller when none did (compress_into).
    try {
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::exception&) {
    }
}

FlateWorkers::~FlateWorkers() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so no worker misses it between its check and its wait.
        closing_ = true;
    }
    wake_.notify_all();
    // Workers return only once closing is set and the queue is empty, so every queued job has
    // finished before the joins return.
    for (std::thread& thread : threads_) thread.join();
}

void FlateWorkers::compress_into(QPDFObjectHandle stream, std::string bytes) {
    if (threads_.empty()) {
        set_flate_data(stream, std::move(bytes), nullptr);
        return;
    }
    auto job = std::make_shared<Job>();
    job->bytes = std::move(bytes);
    std::shared_future<std::string> compressed = job->compressed.get_future().share();
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    stream.replaceStreamData(
        [compressed](Pipeline* pipeline, bool, bool) {
            const std::string& data = compressed.get();
            pipeline->write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
            pipeline->finish();
            return true;
        },
        QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
}

// Takes jobs until the workers close and none is left.
void FlateWorkers::work() {
    while (true) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
            // Pending jobs are still taken after closing is set; a worker returns only when the
            // queue is empty.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job->compressed.set_value(deflate_bytes(job->bytes));
        } catch (...) {
            job->compressed.set_exception(std::current_exception());
        }
        std::string().swap(job->bytes);
    }
}

void set_flate_data(QPDFObjectHandle stream, std::string bytes, FlateWorkers* workers) {
    if (workers != nullptr) {
        workers->compress_into(stream, std::move(bytes));
        return;
    }
    stream.replaceStreamData(deflate_bytes(bytes), QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());
}

}  // namespace sheafmill

// Flate compression of the streams the redaction stage rewrites, done on
// worker threads while the stage goes on with the next page.
#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

namespace sheafmill {

class FlateWorkers {
  public:
    // Up to four threads, fewer on a smaller machine or when the system
    // starts no more; with none, compress_into compresses at once.
    FlateWorkers();
    ~FlateWorkers();  // finishes every compression it was given
    FlateWorkers(const FlateWorkers&) = delete;
    FlateWorkers& operator=(const FlateWorkers&) = delete;

    // The stream's data becomes the bytes compressed with Flate, exactly as
    // deflate_bytes gives them; reading the data waits for the compression.
    void compress_into(QPDFObjectHandle stream, std::string bytes);

  private:
    struct Job {
        std::string bytes;
        std::promise<std::string> compressed;
    };
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> jobs_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

// The stream's data becomes the bytes compressed with Flate: on the workers
// when there are any, else at once.
void set_flate_data(QPDFObjectHandle stream, std::string bytes, FlateWorkers* workers);

}  // namespace sheafmill

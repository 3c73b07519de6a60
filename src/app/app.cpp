/*
 * Starts the program. run sets up the shell's builder with the two plug-ins, the allowlist as
 * shared state, the command handler and the hooks. It then has create_context_on_thread build the
 * context on a named thread with a fixed stack, builds the application and runs the event loop,
 * whose status ends the process. The thread hands its result back through a ContextJob on the
 * caller's stack, which is read only after the join. Failures along the way go to fatal_stop.
 */
#include "app/app.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/log.hpp"
#include "commands/system_error.hpp"

namespace sheafmill {
namespace {

// What the context creation thread is handed, and hands back.
struct ContextJob {
    const ContextBuilder* build;
    EmbeddedAssets assets;
    std::optional<AppContext> context;
};

// Returns the job on success and null on failure, after writing the builder's error line on this
// thread.
void* context_creation_thread(void* argument) {
    auto* job = static_cast<ContextJob*>(argument);
    // The name is copied into a string to get its terminating null; the system refuses names
    // longer than 15 characters.
    pthread_setname_np(pthread_self(), std::string(CONTEXT_THREAD_NAME).c_str());
    Result<AppContext> context = (*job->build)(job->assets);
    if (!context) {
        report_line("thread '" + std::string(CONTEXT_THREAD_NAME) + "' failed: " + context.error());
        return nullptr;
    }
    job->context = std::move(*context);
    return job;
}

}  // namespace

AppContext create_context_on_thread(const ContextBuilder& build_context, EmbeddedAssets assets) {
    // context stays empty unless the thread's builder succeeds.
    ContextJob job{&build_context, assets, std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, CONTEXT_THREAD_STACK_SIZE);
    pthread_t thread{};
    // The thread is created only if the stack size was accepted, so error holds whichever step
    // failed first.
    if (error == 0) error = pthread_create(&thread, &attributes, context_creation_thread, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) fatal_stop("unable to create thread with 8MiB stack: " + system_error_text(error));

    void* finished = nullptr;
    pthread_join(thread, &finished);
    // Either sign of failure stops here; the builder's own reason was already written by the
    // thread.
    if (finished == nullptr || !job.context) fatal_stop("failed to create the application context");
    return std::move(*job.context);
}

void on_run_event(AppHandle&, RunEvent event) {
    if (event == RunEvent::Ready) log_line("run event: Ready");
}

void run(Shell& shell, EmbeddedAssets assets, const ContextBuilder& build_context) {
    std::unique_ptr<AppBuilder> builder = shell.app_builder();
    builder->plugin(shell.link_opener_plugin());
    builder->plugin(shell.dialog_plugin());
    builder->manage(std::make_shared<PdfAllowlist>());
    // Each command gets the allowlist back from the application's state by its type, so all
    // commands share the single object managed above.
    builder->invoke_handler([](const CommandRequest& request, AppHandle& app) {
        return invoke_handler(request, *app.state<PdfAllowlist>());
    });
    builder->setup([](const std::shared_ptr<AppHandle>& app) { return setup_app(app); });
    builder->on_page_load([](AppHandle& app, std::string_view label, const PageLoadPayload& payload) {
        on_page_load_handler(app, label, payload);
    });

    AppContext context = create_context_on_thread(build_context, assets);

    Result<std::unique_ptr<App>> app = builder->build(std::move(context));
    if (!app) fatal_stop("error while building the application: " + app.error());
    int status = (*app)->run(on_run_event);
    std::fflush(nullptr);
    std::exit(status);
}

}  // namespace sheafmill

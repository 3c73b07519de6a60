// The dialog plug-in: native file choosers for open and save, and message
// and confirm boxes. Each dialog answers its command when the user closes
// it; the event loop runs on meanwhile.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/chooser_answer.hpp"
#include "shell/gtk_window.hpp"
#include "shell/plugins.hpp"

namespace sheafmill {
namespace {

// Replaces the page's alert and confirm functions. The capability grants
// message but not confirm, so a confirm call is refused.
constexpr std::string_view kDialogScript = R"JS((() => {
  const { invoke } = window.__SHEAFMILL_IPC__;
  window.alert = (message) => {
    invoke("plugin:dialog|message", { message: String(message) }).catch(() => {});
  };
  window.confirm = (message) => invoke("plugin:dialog|confirm", { message: String(message) });
})();
)JS";

// Extensions are given without the dot; extension_pattern adds "*.".
struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// Defaults apply for every option that is absent or null.
struct DialogOptions {
    bool multiple = false;
    bool directory = false;
    std::string title;
    std::string default_path;
    std::vector<DialogFilter> filters;
};

void answer_error(const CommandRequest& request, std::string text) {
    request.respond(CommandAnswer{CommandAnswer::Kind::Error, std::move(text)});
}

void answer_json(const Responder& respond, const Json& value) {
    respond(CommandAnswer{CommandAnswer::Kind::Json, json_text(value)});
}

// The JSON argument object of a request, or the error text.
Result<Json> arguments_of(const CommandRequest& request, std::string_view command) {
    // A raw-bytes payload, or JSON that is not an object, is refused with the command's name in
    // the text.
    const Json* args = std::get_if<Json>(&request.payload);
    if (args == nullptr || !args->is_object()) {
        return std::unexpected("invalid args for command " + std::string(command) +
                               ": expected a JSON object");
    }
    return *args;
}

// A missing member, or one that is not a string, gives an empty string, so title, message, kind
// and path fall back to their defaults without an error.
std::string string_member(const Json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Absent or null "options" and null members keep the defaults. Wrong types for multiple, directory
// or filters are refused with the command's name, while a non-string title or defaultPath is
// ignored.
Result<DialogOptions> dialog_options(const Json& args, std::string_view command) {
    DialogOptions options;
    auto found = args.find("options");
    if (found == args.end() || found->is_null()) return options;
    const Json& value = *found;
    auto invalid = [command](const std::string& what) {
        return std::unexpected("invalid args `options` for command `" + std::string(command) + "`: " + what);
    };
    if (!value.is_object()) return invalid("expected an object");
    if (auto multiple = value.find("multiple"); multiple != value.end() && !multiple->is_null()) {
        if (!multiple->is_boolean()) return invalid("multiple must be true or false");
        options.multiple = multiple->get<bool>();
    }
    if (auto directory = value.find("directory"); directory != value.end() && !directory->is_null()) {
        if (!directory->is_boolean()) return invalid("directory must be true or false");
        options.directory = directory->get<bool>();
    }
    options.title = string_member(value, "title");
    options.default_path = string_member(value, "defaultPath");
    if (auto filters = value.find("filters"); filters != value.end() && !filters->is_null()) {
        if (!filters->is_array()) return invalid("filters must be a list");
        for (const Json& filter : *filters) {
            if (!filter.is_object()) return invalid("each filter must be an object");
            DialogFilter parsed{string_member(filter, "name"), {}};
            auto extensions = filter.find("extensions");
            // A filter without an extensions list is refused, but an empty list is accepted and
            // adds a filter with no patterns.
            if (extensions == filter.end() || !extensions->is_array()) {
                return invalid("each filter needs a list of extensions");
            }
            for (const Json& extension : *extensions) {
                if (!extension.is_string()) return invalid("extensions must be texts");
                parsed.extensions.push_back(extension.get<std::string>());
            }
            options.filters.push_back(std::move(parsed));
        }
    }
    return options;
}

// A glob that matches the extension in any case: "pdf" gives "*.[pP][dD][fF]".
std::string extension_pattern(std::string_view extension) {
    // "*" matches every file. "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]". Glob characters are
    // escaped with a backslash, so "a?" gives "*.[aA]\?".
    if (extension == "*") return "*";
    std::string pattern = "*.";
    for (char c : extension) {
        unsigned char u = static_cast<unsigned char>(c);
        // The char is cast to unsigned before isalpha and the case calls, because a negative char
        // value would be out of their range.
        if (std::isalpha(u)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(u));
            pattern += static_cast<char>(std::toupper(u));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            pattern += '\\';
            pattern += c;
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// The window that dialogs belong to: the active one, else the first.
GtkWindow* parent_window() {
    // Skips hidden windows and windows that are not normal toplevels. Returns null when none is
    // left, and the dialog then has no parent.
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* parent = nullptr;
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (!gtk_widget_get_visible(GTK_WIDGET(window)) ||
            gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL) {
            continue;
        }
        // The first visible window is kept unless an active one comes later in the list.
        if (parent == nullptr || gtk_window_is_active(window)) parent = window;
    }
    // Frees only the list; the windows are not owned by it.
    g_list_free(toplevels);
    return parent;
}

// One is allocated per open chooser; on_chooser_response takes ownership of it and frees it.
struct PendingChooser {
    Responder respond;
    bool multiple = false;
};

std::vector<std::string> chosen_names(GtkFileChooser* chooser) {
    std::vector<std::string> chosen;
    // Returns local file names in the file system's encoding as a newly allocated list of newly
    // allocated strings, freed below together with the list.
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = names; item != nullptr; item = item->next) {
        chosen.emplace_back(static_cast<const char*>(item->data));
    }
    g_slist_free_full(names, g_free);
    return chosen;
}

// Taking ownership first frees the pending data on either return path.
void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingChooser> pending(static_cast<PendingChooser*>(data));
    const bool accepted = response == GTK_RESPONSE_ACCEPT;
    std::vector<std::string> names;
    // The names are read before the unref below, which may release the dialog.
    if (accepted) names = chosen_names(GTK_FILE_CHOOSER(dialog));
    // Drops the reference that gtk_file_chooser_native_new returned.
    g_object_unref(dialog);
    Result<Json> answer = chooser_answer(names, pending->multiple, accepted);
    // A name that is not UTF-8 turns the whole answer into an error, even when other names were
    // fine.
    if (!answer) return pending->respond(CommandAnswer{CommandAnswer::Kind::Error, std::move(answer.error())});
    answer_json(pending->respond, *answer);
}

void show_chooser(const CommandRequest& request, const DialogOptions& options, GtkFileChooserAction action) {
    bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
    // An empty title falls back to "Save File" or "Open File" for the chooser's action.
    std::string title = !options.title.empty() ? options.title : saving ? "Save File" : "Open File";
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent_window(), action,
                                                               saving ? "_Save" : "_Open", "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // Only local files may be chosen, so every answer names a path.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // Several files may be chosen only when opening; a save chooser always gives one name.
    if (!saving) gtk_file_chooser_set_select_multiple(chooser, options.multiple);
    if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);

    for (const DialogFilter& filter : options.filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const std::string& extension : filter.extensions) {
            gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the filter
    }

    const std::string& path = options.default_path;
    if (!path.empty()) {
        // A directory path opens there. When saving, "/home/u/out.pdf" sets folder "/home/u" and
        // name "out.pdf", while a relative "out.pdf" sets only the name. When opening, an absolute
        // file path is preselected and a relative one is ignored.
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(chooser, path.c_str());
        } else if (saving) {
            char* folder = g_path_get_dirname(path.c_str());
            char* name = g_path_get_basename(path.c_str());
            if (g_path_is_absolute(path.c_str())) gtk_file_chooser_set_current_folder(chooser, folder);
            gtk_file_chooser_set_current_name(chooser, name);
            g_free(folder);
            g_free(name);
        } else if (g_path_is_absolute(path.c_str())) {
            gtk_file_chooser_set_filename(chooser, path.c_str());
        }
    }

    // Copies the responder, because the answer comes from on_chooser_response after handle has
    // returned. The multiple flag is false for save, matching the chooser.
    auto* pending = new PendingChooser{request.respond, !saving && options.multiple};
    g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// The asks flag marks a confirm box, which answers true or false; a message box answers null.
struct PendingBox {
    Responder respond;
    bool asks = false;
};

void on_box_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingBox> pending(static_cast<PendingBox*>(data));
    // Cancel, closing the box, or any response other than OK or YES counts as not accepted.
    bool accepted = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
    // Answers before the dialog is destroyed; the pending data is freed when the function returns.
    answer_json(pending->respond, pending->asks ? Json(accepted) : Json(nullptr));
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void show_box(const CommandRequest& request, const Json& args, bool asks) {
    std::string message = string_member(args, "message");
    std::string title = string_member(args, "title");
    std::string kind = string_member(args, "kind");
    // A kind of "warning" or "error" wins. Otherwise a confirm box shows a question and a message
    // box shows information.
    GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                          : kind == "error" ? GTK_MESSAGE_ERROR
                          : asks            ? GTK_MESSAGE_QUESTION
                                            : GTK_MESSAGE_INFO;
    // The message goes through "%s" so that its text is never read as a format string.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent_window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
        asks ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", message.c_str());
    // An empty title falls back to the application's name.
    gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? g_get_application_name() : title.c_str());
    auto* pending = new PendingBox{request.respond, asks};
    g_signal_connect(dialog, "response", G_CALLBACK(on_box_response), pending);
    gtk_widget_show(dialog);
}

class DialogPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "dialog"; }
    std::string_view page_script() const override { return kDialogScript; }

    bool handle(std::string_view command, const CommandRequest& request, AppHandle&) override {
        // Other commands return false, and the bridge then answers 404.
        if (command != "open" && command != "save" && command != "message" && command != "confirm")
            return false;
        // Error texts use the full command name, such as "plugin:dialog|open", rather than the
        // short one.
        Result<Json> args = arguments_of(request, request.name);
        if (!args) {
            answer_error(request, args.error());
            return true;
        }
        if (command == "message" || command == "confirm") {
            // Returns before the options are parsed, so message and confirm ignore any "options"
            // member.
            show_box(request, *args, command == "confirm");
            return true;
        }
        Result<DialogOptions> options = dialog_options(*args, request.name);
        if (!options) {
            answer_error(request, options.error());
            return true;
        }
        // Save wins over directory. Directory turns an open into a folder chooser.
        GtkFileChooserAction action = command == "save"    ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : options->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                           : GTK_FILE_CHOOSER_ACTION_OPEN;
        // Returns true at once; the answer arrives when the user closes the chooser.
        show_chooser(request, *options, action);
        return true;
    }
};

}  // namespace

// The only way other code gets the dialog plug-in, whose class stays inside this file.
std::unique_ptr<Plugin> make_dialog_plugin() { return std::make_unique<DialogPlugin>(); }

}  // namespace sheafmill

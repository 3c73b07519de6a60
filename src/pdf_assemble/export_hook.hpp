// Points that every export passes, at which a test can act while the export
// runs (change a source file under it, say). No hook is set in the program.
#pragma once

namespace sheafmill {

enum class ExportPoint {
    sources_opened,    // every source file opened and mapped
    sources_indexed,   // the sources' objects located, before the model is built
    writing,           // the output partly written
    before_replacing,  // the output written, before it replaces the file at the path
};

using ExportHook = void (*)(ExportPoint);

// Sets the hook (nullptr for none).
void set_export_hook(ExportHook hook);

// Calls the hook, if one is set.
void reach(ExportPoint point);

}  // namespace sheafmill

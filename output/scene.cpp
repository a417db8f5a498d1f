/*
 * Everything goes through standard_output in call order, so finish() must come last: it adds what
 * note() held back and then flushes.
 */
#include "output/scene.h"

#include "base/standard_output.h"

Scene::Scene(const char* font_path, bool outer) : outer_(outer) {
    standard_output::write("// Font: '");
    standard_output::write(font_path);
    standard_output::write("'\n");
    if (outer_) standard_output::write("object {\n");
}

void Scene::note(std::string_view messages) {
    if (placed_) {
        waiting_ += messages;
    } else {
        standard_output::write(messages.data(), messages.size());
    }
}

// place() comes here only with messages waiting; clearing them lets its next call take the short
// path.
void Scene::join_with_waiting() {
    standard_output::write("+\n", 2);
    standard_output::write(waiting_.data(), waiting_.size());
    waiting_.clear();
}

void Scene::finish() {
    standard_output::write(waiting_.data(), waiting_.size());
    waiting_.clear();
    if (outer_) standard_output::write("   }\n");
    standard_output::flush();
}

// The comma-separated lists of settings the command line gives text mode
// (--features, --variations), in HarfBuzz's syntax.
#ifndef ZELK_TEXT_FACES_SETTING_LIST_H
#define ZELK_TEXT_FACES_SETTING_LIST_H

#include <string>

// Items separated by commas, spaces around them allowed; `read_one` reads one
// and answers whether it could. An empty list has no items; an empty item
// is an error, `what` naming it in `error`.
template <typename ReadOne>
bool for_each_setting(const std::string& list, const char* what, std::string& error, ReadOne read_one) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::size_t first = start;
        std::size_t last = end;
        while (first < last && list[first] == ' ') ++first;
        while (last > first && list[last - 1] == ' ') --last;
        if (first == last) {
            if (!(list.empty() && start == 0)) {
                error = std::string("an empty ") + what + " in '" + list + "'";
                return false;
            }
        } else if (!read_one(list.substr(first, last - first))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

#endif

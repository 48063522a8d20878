// What the home check found: one line per finding, FILE:LINE: error|warning: text.
#pragma once

#include <string>
#include <vector>

namespace pexhost {

enum class Severity { error, warning };

struct Finding {
    std::string file;  // as the sysop reaches it: HOME/...
    int line = 0;      // 0: the file as a whole
    Severity severity = Severity::error;
    std::string text;  // what is wrong, and what to do
};

class Findings {
public:
    void error(const std::string& file, int line, std::string text) {
        add(file, line, Severity::error, std::move(text));
    }
    void warning(const std::string& file, int line, std::string text) {
        add(file, line, Severity::warning, std::move(text));
    }
    void add(const std::string& file, int line, Severity severity, std::string text) {
        list_.push_back({file, line, severity, std::move(text)});
    }
    const std::vector<Finding>& list() const { return list_; }
    int count(Severity severity) const {
        int n = 0;
        for (const Finding& f : list_) n += f.severity == severity;
        return n;
    }

private:
    std::vector<Finding> list_;
};

// "FILE:LINE: error: text" (no ":LINE" for line 0).
std::string format_finding(const Finding& finding);

}  // namespace pexhost

/*
 * Builds a Settings from argv and answers lookups from the parsed options, then from the
 * environment, then from the caller's default. fromCommandLine sorts each argument into a
 * valueless command switch, a name/value option or a service switch, and settles baseDir only at
 * the end. So --base-dir given anywhere on the line counts, and so does the environment variable
 * that find reads for it.
 */
#include "common/settings.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "common/text.h"
#include "platform/process.h"

namespace syncservice {
namespace {
std::string envName(const std::string& name) {
    std::string out = "SYNCSERVICE_";
    // "log-line-max-bytes" gives "SYNCSERVICE_LOG_LINE_MAX_BYTES".
    for (char c : name) out += c == '-' ? '_' : upperAscii(c);
    return out;
}
}  // namespace

Settings Settings::fromCommandLine(int argc, const char* const* argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // This is checked first so that "--version" does not take the next argument as its value;
        // the switch is kept upper-cased, e.g. "VERSION".
        if (arg.rfind("--", 0) == 0 && isValuelessOption(arg.substr(2))) {
            s.switches_.push_back(upperAscii(arg.substr(2)));
            continue;
        }
        if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
            std::string name = arg.substr(2);
            std::string value;
            // The split is at the first '=', so the value may itself contain '='. Without '=', the
            // next argument is taken as the value even when it starts with "--".
            if (auto eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                throw std::invalid_argument("option --" + name + " needs a value");
            }
            // A repeated option overwrites the earlier value.
            s.set(name, value);
            continue;
        }
        if ((arg[0] == '/' || arg[0] == '-') && arg.size() > 1) {
            std::string sw = upperAscii(arg.substr(1));
            // CONSOLE: serve in the foreground instead of under the service manager (Windows).
            if (sw == "INSTALL" || sw == "UNINSTALL" || sw == "SILENT" || sw == "CONSOLE") {
                s.switches_.push_back(sw);
                continue;
            }
        }
        throw std::invalid_argument("unknown argument: " + arg);
    }
    if (auto dir = s.find("base-dir")) {
        // A relative --base-dir is resolved against the working folder at parse time.
        s.baseDir_ = std::filesystem::absolute(*dir).lexically_normal();
    } else {
        s.baseDir_ = executableDir();
    }
    return s;
}

void Settings::set(const std::string& name, std::string value) { values_[name] = std::move(value); }

std::optional<std::string> Settings::find(const std::string& name) const {
    if (auto it = values_.find(name); it != values_.end()) return it->second;
    // A command-line value wins over the environment, which is read again on every call.
    if (const char* env = std::getenv(envName(name).c_str())) return std::string(env);
    return std::nullopt;
}

std::string Settings::get(const std::string& name, const std::string& fallback) const {
    return find(name).value_or(fallback);
}

std::int64_t Settings::getInt(const std::string& name, std::int64_t fallback) const {
    auto v = find(name);
    if (!v) return fallback;
    try {
        size_t used = 0;
        auto n = std::stoll(*v, &used);
        // A partial number such as "12abc" is refused; an out-of-range value makes stoll throw,
        // and it is reported the same way.
        if (used != v->size()) throw std::invalid_argument(*v);
        return n;
    } catch (const std::exception&) {
        throw std::invalid_argument("setting " + name + " is not a whole number: " + *v);
    }
}

bool Settings::getBool(const std::string& name, bool fallback) const {
    auto v = find(name);
    if (!v) return fallback;
    auto u = upperAscii(*v);
    if (u == "1" || u == "TRUE" || u == "YES" || u == "ON") return true;
    // Matching ignores case, and an empty value counts as false.
    if (u == "0" || u == "FALSE" || u == "NO" || u == "OFF" || u.empty()) return false;
    throw std::invalid_argument("setting " + name + " is not a yes/no value: " + *v);
}

bool isValuelessOption(const std::string& name) {
    return name == "version" || name == "check-config" || name == "print-unit";
}

bool Settings::hasSwitch(const std::string& upperName) const {
    // The comparison is exact, so callers must pass the upper-cased name.
    return std::find(switches_.begin(), switches_.end(), upperName) != switches_.end();
}

std::filesystem::path executableDir() {
    const auto exe = platform::executablePath();
    // When the system gives no executable path, the working folder stands in.
    if (exe.empty()) return std::filesystem::current_path();
    return exe.parent_path();
}

}  // namespace syncservice

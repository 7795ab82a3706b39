#include "SRCalendarAgentLogin.h"

#include "Carbon/LaunchServices.h"
#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"
#include "Foundation/LocalizedString.h"

namespace FM = Foundation::FileManager;

namespace SRCalendarAgentLogin {

namespace {

constexpr std::size_t kMaxEntryBytes = 64u << 10;

// A program path as one Exec argument: quoted when it holds a reserved character, with the
// quoting's own characters escaped, then escaped again as a desktop entry string value.
std::string execArgument(const std::string& path) {
    static constexpr const char* kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string out;
    if (path.find_first_of(kReserved) == std::string::npos) {
        out = path;
    } else {
        out = "\"";
        for (char c : path) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
        out += '"';
    }
    std::string value;
    for (char c : out) {
        value += c == '\\'  ? std::string("\\\\")
                 : c == '\n' ? std::string("\\n")
                 : c == '%'  ? std::string("%%")
                             : std::string(1, c);
    }
    return value;
}

} // namespace

std::string entryText(const std::string& templateText, const std::string& program) {
    if (program.empty()) {
        return templateText;
    }
    std::string text;
    std::size_t start = 0;
    while (start < templateText.size()) {
        std::size_t end = templateText.find('\n', start);
        std::size_t next = end == std::string::npos ? templateText.size() : end + 1;
        std::string line = templateText.substr(start, next - start);
        if (line.rfind("Exec=", 0) == 0) {
            line = "Exec=" + execArgument(program) + (end == std::string::npos ? "" : "\n");
        }
        text += line;
        start = next;
    }
    return text;
}

std::string entryPath() {
    return Foundation::Folders::preferencesFolder() + "/autostart/" + kEntryName;
}

std::string templatePath() {
    return Foundation::resourcesFolder() + "/desktop/" + kEntryName;
}

bool install() {
    const auto templateBytes = FM::readFile(templatePath(), kMaxEntryBytes);
    if (!templateBytes)
        return false;
    const std::optional<std::string> agent =
        LaunchServices::applicationProgram(kAgentApplication);
    const std::string text = entryText(std::string(templateBytes->begin(), templateBytes->end()),
                                       agent.value_or(""));
    const std::optional<Foundation::Bytes> entry = Foundation::Bytes(text.begin(), text.end());
    const std::string path = entryPath();
    if (FM::readFile(path, kMaxEntryBytes) != entry) {
        FM::createDirectory(Foundation::Folders::preferencesFolder() + "/autostart", true);
        if (!FM::writeFileAtomically(path, *entry))
            return false;
    }
    if (agent && !LaunchServices::isApplicationProgramRunning(kAgentApplication))
        LaunchServices::launchProgram(*agent);
    return true;
}

void remove() {
    if (FM::fileExists(entryPath(), false))
        FM::removeItem(entryPath());
}

} // namespace SRCalendarAgentLogin

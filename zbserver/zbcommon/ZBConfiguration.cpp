/*
 * Loads and saves the XML configuration. Loading turns the wide path into a locale file name,
 * reads the whole file, checks UTF-8 and nesting depth, and parses. loadDocument then fills the
 * members from the "zb" root, and the remembered path changes only after all of that succeeds.
 * Saving builds a fresh tree from the members, prints it to memory and replaces the file
 * atomically. holderOfAnUnreadableRule scans the default options and then the jobs for a filter
 * whose pattern is empty.
 */
#include "zbcommon/ZBConfiguration.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/SystemError.h"
#include "platform/base/TextEncoding.h"
#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/XmlValues.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <tinyxml.h>

namespace {

const wchar_t* const loadSource = L"ZBConfiguration::load(wstring&)";
const wchar_t* const saveSource = L"ZBConfiguration::save(const wstring&)";

// Deeper nesting than any configuration has; TinyXML parses and frees recursively, so a
// damaged file must not take the stack with it.
constexpr int maximumNesting = 256;

// The name in the locale's character set, or nothing when the name cannot be written in it:
// a character that the set lacks would name another file.
bool toFileSystemName(const std::wstring& path, std::string& name)
{
    name = StringUtil::convertMultiByte(path);
    std::wstring back;
    std::mbstate_t state {};
    const char* bytes = name.c_str();
    // The first pass, with a null destination, only counts wide characters. A result of (size_t)-1
    // means the bytes are not a valid sequence in the current locale.
    const std::size_t length = std::mbsrtowcs(nullptr, &bytes, 0, &state);
    if (length == static_cast<std::size_t>(-1))
        return false;
    back.resize(length);
    bytes = name.c_str();
    // The pointer and the shift state are reset because the counting pass consumed them. The
    // second pass decodes into the buffer just sized.
    state = std::mbstate_t {};
    std::mbsrtowcs(back.data(), &bytes, length, &state);
    // The round trip must give back the same path exactly, so a character that converted to
    // something else is caught here. An empty path is refused even though it round-trips.
    return !path.empty() && back == path;
}

bool readWholeFile(const std::string& name, std::string& content)
{
    std::ifstream file(name, std::ios::binary);
    // A directory is refused explicitly rather than relying on the stream open to fail for it.
    if (!file || std::filesystem::is_directory(name))
        return false;
    std::ostringstream buffer;
    buffer << file.rdbuf();
    // Reaching end of file is the normal stop; only a hard read error counts as failure, so an
    // empty file reads as empty content.
    if (file.bad())
        return false;
    content = buffer.str();
    return true;
}

// As TinyXML's own file loading does: CR LF and lone CR become LF.
std::string normaliseLineEnds(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    // Example: "a\r\nb\rc" becomes "a\nb\nc", with the LF after a CR consumed by the extra index
    // step.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            result += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

std::size_t skipPast(const std::string& text, std::size_t from, const char* end)
{
    const auto found = text.find(end, from);
    // A missing terminator moves the scan to the end of the text, so an unterminated comment or
    // tag stops the scan instead of looping.
    return found == std::string::npos ? text.size() : found + std::char_traits<char>::length(end);
}

// The deepest element nesting of an XML text, read loosely: enough to refuse what would
// overflow the parser, not a validation.
int nestingDepth(const std::string& text)
{
    int depth = 0, deepest = 0;
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string::npos) {
        // Comments, CDATA sections and declarations are skipped whole, so a '<' inside them adds
        // no depth.
        if (text.compare(i, 4, "<!--") == 0) {
            i = skipPast(text, i + 4, "-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            i = skipPast(text, i + 9, "]]>");
        } else if (text.compare(i, 2, "<?") == 0 || text.compare(i, 2, "<!") == 0) {
            i = skipPast(text, i + 2, ">");
        } else if (text.compare(i, 2, "</") == 0) {
            --depth;
            i = skipPast(text, i + 2, ">");
        } else {
            // This is a start tag. The scan runs to its closing '>' and skips quoted attribute
            // values, so a '>' inside quotes does not end the tag.
            char quote = 0;
            std::size_t j = i + 1;
            for (; j < text.size(); ++j) {
                if (quote != 0) {
                    if (text[j] == quote)
                        quote = 0;
                } else if (text[j] == '"' || text[j] == '\'') {
                    quote = text[j];
                } else if (text[j] == '>') {
                    break;
                }
            }
            // A tag ending in "/>" adds no depth, and a tag with no '>' before the end counts as
            // opening. Example: "<a><b/><c></c></a>" reaches depth 2 at <c>.
            if (j >= text.size() || text[j - 1] != '/')
                deepest = std::max(deepest, ++depth);
            i = j;
        }
    }
    return deepest;
}

// The document as TinyXML writes it to a file.
bool printDocument(const TiXmlDocument& document, std::string& content)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    // open_memstream grows a heap buffer as the document is written; buffer and size describe the
    // whole text only once the stream is closed.
    FILE* memory = ::open_memstream(&buffer, &size);
    if (memory == nullptr)
        return false;
    const bool printed = document.SaveFile(memory);
    const bool closed = std::fclose(memory) == 0;
    // The buffer is owned and freed here whatever the outcome, including when printing failed.
    std::unique_ptr<char, decltype(&std::free)> owned(buffer, &std::free);
    if (!printed || !closed || buffer == nullptr)
        return false;
    // size excludes the terminating null, so the content holds exactly the printed bytes.
    content.assign(buffer, size);
    return true;
}

TiXmlElement* appendElement(TiXmlNode* parent, const char* name)
{
    // InsertEndChild copies the temporary element into the parent; the returned pointer refers to
    // that copy, which the parent owns.
    return parent->InsertEndChild(TiXmlElement(name))->ToElement();
}

// A flag element: present with "enabled" sets the flag; absent, or without "enabled", leaves
// the default.
void readFlag(const TiXmlElement* general, const char* name, bool& flag)
{
    const TiXmlElement* element = general->FirstChildElement(name);
    if (element != nullptr && xmlvalues::hasAttribute(element, "enabled"))
        flag = xmlvalues::integer(element, "enabled") != 0;
}

} // namespace

ZBConfiguration::ZBConfiguration() : configFile(defaultConfigFile()) {}

std::wstring ZBConfiguration::defaultConfigFile()
{
    const std::wstring path = PathUtil::getConfigFilePath();
    // The fallback name is relative, so it resolves against the current working directory.
    return path.empty() ? std::wstring(L"zb.xml") : path;
}

bool ZBConfiguration::load()
{
    if (configFile.empty()) {
        Logger::getInstance()->error(L"Filename of config file not set", L"ZBConfiguration::load()");
        return false;
    }
    return load(std::wstring(configFile));
}

bool ZBConfiguration::load(const std::wstring& path)
{
    Logger* logger = Logger::getInstance();
    logger->entering(loadSource);

    std::string name, content;
    TiXmlDocument document;
    // Each check runs only if the earlier ones passed. Depth is checked before parsing to protect
    // the recursive parser. The comma expression parses first and then tests Error(), and every
    // one of these failures logs the same message.
    if (!toFileSystemName(path, name) || !readWholeFile(name, content)
        || !platform::isValidUtf8(content) || nestingDepth(content) > maximumNesting
        || (document.Parse(normaliseLineEnds(content).c_str()), document.Error())) {
        logger->errorf(loadSource, L"Could not open config file %s", path.c_str());
        return false;
    }
    // loadDocument logs its own errors; members it had already set before failing stay set.
    if (!loadDocument(document))
        return false;
    configFile = path;
    return true;
}

bool ZBConfiguration::loadDocument(TiXmlDocument& document)
{
    Logger* logger = Logger::getInstance();
    TiXmlElement* root = document.FirstChildElement();
    if (root == nullptr) {
        logger->error(L"Could not obtain first element", loadSource);
        return false;
    }
    if (root->ValueStr() != "zb") {
        logger->error(L"Root element has wrong name", loadSource);
        return false;
    }
    // A missing attribute means version 1, while a present but non-numeric one reads as 0.
    configVersion = xmlvalues::hasAttribute(root, "config-version") ? xmlvalues::integer(root, "config-version") : 1;

    TiXmlElement* general = root->FirstChildElement("general");
    TiXmlElement* repository = general != nullptr ? general->FirstChildElement("repository") : nullptr;
    // A missing general element and a missing repository child both end the load here, which also
    // guarantees general is non-null below.
    if (repository == nullptr) {
        logger->error(L"Could not obtain repository element", loadSource);
        return false;
    }
    repositoryPath = xmlvalues::wideText(repository, "path");
    readFlag(general, "tray-icon", trayIcon);
    readFlag(general, "show-tagged-only", showTaggedOnly);

    TiXmlElement* defaults = general->FirstChildElement("default");
    TiXmlElement* options = defaults != nullptr ? defaults->FirstChildElement("tracking-options") : nullptr;
    if (options == nullptr) {
        logger->error(L"Could not read default tracking options", loadSource);
        return false;
    }
    defaultOptions.loadFromElement(options);

    TiXmlElement* system = root->FirstChildElement("system");
    // The system section and its handler are optional; eventHandlerClass keeps its earlier value
    // when either is absent.
    if (TiXmlElement* handler = system != nullptr ? system->FirstChildElement("fsevent-handler") : nullptr)
        eventHandlerClass = xmlvalues::wideText(handler, "class");

    TiXmlElement* jobs = root->FirstChildElement("jobs");
    if (jobs == nullptr) {
        logger->error(L"Could not read jobs section", loadSource);
        return false;
    }
    // A missing lastid reads as 0.
    lastId = xmlvalues::integer(jobs, "lastid");
    // A section that begins with anything but an element (a comment, say) holds no jobs.
    TiXmlNode* first = jobs->FirstChild();
    for (TiXmlElement* element = first != nullptr ? first->ToElement() : nullptr; element != nullptr;
         element = element->NextSiblingElement()) {
        TrackingJob job;
        job.loadFromElement(element);
        // Jobs whose id is 0 or below are dropped silently.
        if (job.getId() > 0)
            trackingJobs.push_back(job);
    }
    return true;
}

bool ZBConfiguration::save(const std::wstring& path)
{
    Logger* logger = Logger::getInstance();
    logger->entering(saveSource);

    TiXmlDocument document;
    // The tree is built before the name check, so the document reflects the members at the moment
    // save is called.
    buildDocument(document);
    std::string name, content;
    bool saved = false;
    if (!toFileSystemName(path, name)) {
        logger->errorf(saveSource, L"Could not save config file %s", path.c_str());
    } else if (!printDocument(document, content)) {
        logger->errorf(saveSource, L"Could not save config file %s", path.c_str());
    } else {
        try {
            // TinyXML never created folders; neither does the save.
            const std::filesystem::path file(name);
            // A bare file name has no parent, so its folder is the current directory.
            const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
            if (!std::filesystem::is_directory(folder))
                throw platform::SystemError("save", folder.string(), ENOENT);
            platform::replaceFileAtomically(file, content);
            saved = true;
        } catch (const std::exception& error) {
            logger->errorf(saveSource, L"Could not save config file %s: %S", path.c_str(), error.what());
        }
    }
    if (saved)
        configFile = path;
    // exiting is logged on every path, successful or not.
    logger->exiting(saveSource);
    return saved;
}

void ZBConfiguration::buildDocument(TiXmlDocument& document)
{
    document.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", "yes"));
    TiXmlElement* root = appendElement(&document, "zb");
    // The version written is always 3, whatever configVersion was read; a file loaded as version 1
    // is saved as 3.
    root->SetAttribute("config-version", 3);

    // The comments are siblings of general and jobs, not children of jobs. Keeping them there
    // means a saved file's jobs section still begins with an element and its jobs reload.
    root->InsertEndChild(TiXmlComment(" General Preferences "));
    TiXmlElement* general = appendElement(root, "general");
    appendElement(general, "repository")->SetAttribute("path", StringUtil::convertToUTF8(repositoryPath));
    appendElement(general, "tray-icon")->SetAttribute("enabled", trayIcon ? 1 : 0);
    appendElement(general, "show-tagged-only")->SetAttribute("enabled", showTaggedOnly ? 1 : 0);
    // The default options write their own element under "default", where loadDocument later looks
    // for them.
    defaultOptions.saveToElement(appendElement(general, "default"));

    root->InsertEndChild(TiXmlComment(" Tracking Jobs "));
    TiXmlElement* jobs = appendElement(root, "jobs");
    jobs->SetAttribute("lastid", lastId);
    for (TrackingJob& job : trackingJobs)
        job.saveToElement(jobs);
}

void ZBConfiguration::setDefaultOptions(const TrackingOptions& options)
{
    defaultOptions = options;
    // The defaults belong to no job; the source's owner may not outlive this configuration.
    defaultOptions.setOwner(nullptr);
}

int ZBConfiguration::getTrackingJobs(std::vector<TrackingJob>& jobs) const
{
    // assign discards whatever the caller's vector held before copying the jobs in.
    jobs.assign(trackingJobs.begin(), trackingJobs.end());
    return static_cast<int>(jobs.size());
}

bool ZBConfiguration::setTrackingJob(const TrackingJob& job)
{
    Logger::getInstance()->entering(L"ZBConfiguration::setTrackingJob");
    for (TrackingJob& held : trackingJobs) {
        if (held.getId() == job.getId()) {
            // Only the first job with a matching id is replaced; any later duplicates keep their
            // old content.
            held = job;
            return true;
        }
    }
    return false;
}

void ZBConfiguration::addTrackingJob(const TrackingJob& job)
{
    trackingJobs.push_back(job);
}

bool ZBConfiguration::removeTrackingJob(std::int32_t id)
{
    for (auto it = trackingJobs.begin(); it != trackingJobs.end(); ++it) {
        if (it->getId() == id) {
            // The function returns straight after erase because the iterator is invalid
            // afterwards; only the first job with the id is removed.
            trackingJobs.erase(it);
            return true;
        }
    }
    return false;
}

namespace {

// A rule whose text could not be read is held with an empty pattern.
bool holdsAnUnreadableRule(const TrackingOptions& options)
{
    const FilterList& filters = options.getFilterList();
    for (int index = 0; index < filters.getFilterCount(); ++index)
        if (filters.getFilter(index)->getPattern().empty())
            return true;
    return false;
}

} // namespace

std::wstring holderOfAnUnreadableRule(const ZBConfiguration& configuration)
{
    // The default options are checked before any job. Jobs are then scanned in stored order, and
    // the first one with an empty pattern supplies the local path returned.
    if (holdsAnUnreadableRule(configuration.getDefaultOptions()))
        return L"the default options";
    std::vector<TrackingJob> jobs;
    configuration.getTrackingJobs(jobs);
    for (const TrackingJob& job : jobs)
        if (holdsAnUnreadableRule(job.getOptions()))
            return job.getPath().getLocalPath();
    return {};
}

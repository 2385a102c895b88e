/*
 * Defines a GObject type implementing NautilusFileInfo for one local path. A C++ FileData lives
 * inside each instance: it is built with placement new at instance init and destroyed by hand in
 * finalize, because GObject only hands out raw zeroed memory. The interface functions answer from
 * the stored path or with fixed values, add_emblem records names, and invalidate_extension_info
 * counts calls and runs an optional handler. The public helpers reach the data through the same
 * cast.
 */
#include "TestFileInfo.h"

#include <new>

namespace chxtest {

namespace {

// Emblems keep the order they were added in, duplicates included.
struct FileData {
    std::filesystem::path path;
    std::vector<std::string> emblems;
    int invalidations = 0;
    std::function<void()> onInvalidate;
};

// The GObject parent must come first so that the instance pointer can be cast to this struct.
struct TestFileInfoObject {
    GObject parent;
    FileData data;
};

struct TestFileInfoClass {
    GObjectClass parent;
};

// Casts without a type check, so file must have come from newTestFileInfo.
FileData& dataOf(NautilusFileInfo* file)
{
    return reinterpret_cast<TestFileInfoObject*>(file)->data;
}

gchar* copy(const std::string& text) { return g_strdup(text.c_str()); }

// Fixed answers: never gone, octet-stream MIME type that isMimeType never matches, no string
// attributes, no parent info or mount, always writable.
gboolean isGone(NautilusFileInfo*) { return FALSE; }
gchar* getName(NautilusFileInfo* file) { return copy(dataOf(file).path.filename().string()); }
// No error is collected, so a path g_filename_to_uri refuses yields a null URI.
gchar* getUri(NautilusFileInfo* file) { return g_filename_to_uri(dataOf(file).path.c_str(), nullptr, nullptr); }
gchar* getParentUri(NautilusFileInfo* file)
{
    return g_filename_to_uri(dataOf(file).path.parent_path().c_str(), nullptr, nullptr);
}
gchar* getUriScheme(NautilusFileInfo*) { return copy("file"); }
gchar* getMimeType(NautilusFileInfo*) { return copy("application/octet-stream"); }
gboolean isMimeType(NautilusFileInfo*, const char*) { return FALSE; }
// Asks the disk on every call, so a path that does not exist reports G_FILE_TYPE_REGULAR below.
gboolean isDirectory(NautilusFileInfo* file) { return std::filesystem::is_directory(dataOf(file).path); }
GFileType getFileType(NautilusFileInfo* file)
{
    return isDirectory(file) ? G_FILE_TYPE_DIRECTORY : G_FILE_TYPE_REGULAR;
}
void addEmblem(NautilusFileInfo* file, const char* name) { dataOf(file).emblems.emplace_back(name); }
gchar* getStringAttribute(NautilusFileInfo*, const char*) { return nullptr; }
void addStringAttribute(NautilusFileInfo*, const char*, const char*) {}
void invalidateExtensionInfo(NautilusFileInfo* file)
{
    FileData& data = dataOf(file);
    // The count rises before the handler runs, so the handler already sees the new value.
    ++data.invalidations;
    if (data.onInvalidate)
        data.onInvalidate();
}
gchar* getActivationUri(NautilusFileInfo* file) { return getUri(file); }
GFile* getLocation(NautilusFileInfo* file) { return g_file_new_for_path(dataOf(file).path.c_str()); }
GFile* getParentLocation(NautilusFileInfo* file) { return g_file_new_for_path(dataOf(file).path.parent_path().c_str()); }
NautilusFileInfo* getParentInfo(NautilusFileInfo*) { return nullptr; }
GMount* getMount(NautilusFileInfo*) { return nullptr; }
gboolean canWrite(NautilusFileInfo*) { return TRUE; }

void initFileInfo(gpointer interfacePointer, gpointer)
{
    auto* info = static_cast<NautilusFileInfoInterface*>(interfacePointer);
    info->is_gone = isGone;
    info->get_name = getName;
    info->get_uri = getUri;
    info->get_parent_uri = getParentUri;
    info->get_uri_scheme = getUriScheme;
    info->get_mime_type = getMimeType;
    info->is_mime_type = isMimeType;
    info->is_directory = isDirectory;
    info->add_emblem = addEmblem;
    info->get_string_attribute = getStringAttribute;
    info->add_string_attribute = addStringAttribute;
    info->invalidate_extension_info = invalidateExtensionInfo;
    info->get_activation_uri = getActivationUri;
    info->get_file_type = getFileType;
    info->get_location = getLocation;
    info->get_parent_location = getParentLocation;
    info->get_parent_info = getParentInfo;
    info->get_mount = getMount;
    info->can_write = canWrite;
}

// Without this placement new, the std::filesystem::path, vector and function members would be used
// without ever having been built.
void initInstance(GTypeInstance* instance, gpointer)
{
    new (&reinterpret_cast<TestFileInfoObject*>(instance)->data) FileData();
}

void finalize(GObject* object)
{
    // The C++ members are destroyed before chaining up, while the instance memory still exists.
    reinterpret_cast<TestFileInfoObject*>(object)->data.~FileData();
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void initClass(gpointer classPointer, gpointer)
{
    G_OBJECT_CLASS(classPointer)->finalize = finalize;
}

GType testFileInfoType()
{
    // Registration and adding the interface happen in one static initializer, so no instance of
    // the type can exist without NautilusFileInfo.
    static const GType type = [] {
        const GTypeInfo info = {
            sizeof(TestFileInfoClass), nullptr, nullptr, initClass, nullptr, nullptr,
            sizeof(TestFileInfoObject), 0, initInstance, nullptr,
        };
        const GType registered =
            g_type_register_static(G_TYPE_OBJECT, "ChxTestFileInfo", &info, static_cast<GTypeFlags>(0));
        const GInterfaceInfo fileInfo = {initFileInfo, nullptr, nullptr};
        g_type_add_interface_static(registered, NAUTILUS_TYPE_FILE_INFO, &fileInfo);
        return registered;
    }();
    return type;
}

} // namespace

// The caller owns the single reference g_object_new returns.
NautilusFileInfo* newTestFileInfo(const std::filesystem::path& path)
{
    auto* file = static_cast<NautilusFileInfo*>(g_object_new(testFileInfoType(), nullptr));
    dataOf(file).path = path;
    return file;
}

// Returns a copy; clearEmblems below empties the list but leaves the invalidation count as it is.
std::vector<std::string> emblemsOf(NautilusFileInfo* file) { return dataOf(file).emblems; }
int invalidationsOf(NautilusFileInfo* file) { return dataOf(file).invalidations; }
void clearEmblems(NautilusFileInfo* file) { dataOf(file).emblems.clear(); }
void setInvalidationHandler(NautilusFileInfo* file, std::function<void()> handler)
{
    dataOf(file).onInvalidate = std::move(handler);
}

} // namespace chxtest

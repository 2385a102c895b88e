#pragma once

#include <glib-object.h>

#include <utility>

// Owning handles for the GLib objects the module keeps beyond one call.
namespace pathbadge {

// One reference to a GObject.
template <typename T>
class GObjectRef {
public:
    GObjectRef() = default;
    // Takes a new reference to `object`.
    static GObjectRef share(T* object) { return GObjectRef(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }
    // Takes over a reference the caller owns.
    static GObjectRef adopt(T* object) { return GObjectRef(object); }
    ~GObjectRef() { reset(); }
    GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectRef& operator=(GObjectRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset()
    {
        if (object_)
            g_object_unref(std::exchange(object_, nullptr));
    }

private:
    explicit GObjectRef(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// One reference to a closure the host handed over for a later call.
class ClosureRef {
public:
    explicit ClosureRef(GClosure* closure) : closure_(closure ? g_closure_ref(closure) : nullptr) {}
    ~ClosureRef()
    {
        if (closure_)
            g_closure_unref(closure_);
    }
    ClosureRef(const ClosureRef&) = delete;
    ClosureRef& operator=(const ClosureRef&) = delete;
    GClosure* get() const { return closure_; }

private:
    GClosure* closure_;
};

// A source attached to a main context, destroyed with the handle.
class SourceHandle {
public:
    SourceHandle() = default;
    explicit SourceHandle(GSource* source) : source_(source) {}
    ~SourceHandle() { reset(); }
    SourceHandle(SourceHandle&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}
    SourceHandle& operator=(SourceHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            source_ = std::exchange(other.source_, nullptr);
        }
        return *this;
    }
    SourceHandle(const SourceHandle&) = delete;
    SourceHandle& operator=(const SourceHandle&) = delete;

    explicit operator bool() const { return source_ != nullptr; }
    void reset()
    {
        if (source_) {
            g_source_destroy(source_);
            g_source_unref(std::exchange(source_, nullptr));
        }
    }

private:
    GSource* source_ = nullptr;
};

// Attaches `source` to `context`, calling `callback` with `data`; the handle owns it.
inline SourceHandle attachSource(GSource* source, GMainContext* context, GSourceFunc callback, gpointer data)
{
    g_source_set_callback(source, callback, data, nullptr);
    g_source_attach(source, context);
    return SourceHandle(source);
}

// A call of `callback` with `data` in `context` as soon as it is free, at default priority.
inline SourceHandle attachIdleCall(GMainContext* context, GSourceFunc callback, gpointer data)
{
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    return attachSource(source, context, callback, data);
}

// A call of `callback` with `data` in `context` once `milliseconds` have passed.
inline SourceHandle attachTimer(GMainContext* context, guint milliseconds, GSourceFunc callback, gpointer data)
{
    return attachSource(g_timeout_source_new(milliseconds), context, callback, data);
}

// A glib-allocated string, freed with the handle.
class GCharPtr {
public:
    explicit GCharPtr(char* text) : text_(text) {}
    ~GCharPtr() { g_free(text_); }
    GCharPtr(const GCharPtr&) = delete;
    GCharPtr& operator=(const GCharPtr&) = delete;
    const char* get() const { return text_; }

private:
    char* text_;
};

} // namespace pathbadge

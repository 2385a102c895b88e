// Qt's own threads hand over through futexes that ThreadSanitizer does not see. The one report
// that follows for the worker calls: a QThread's wait condition, destroyed after wait() has
// returned, "races" with the wake-up its finishing thread made under Qt's mutex.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() { return "race:QWaitCondition::~QWaitCondition\n"; }

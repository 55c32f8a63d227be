// The scope profiler: a QMProfileScope times the stretch from its construction to its end and
// leaves a record in the process-wide store; QMPROFILE_SAVE appends the records to the report
// file, as "name : milliseconds" lines. Any thread may end scopes, save and clear at any time.
#pragma once

#include <QuellmoorCommon/Export.h>
#include <QuellmoorCommon/profile/FunctionName.h>

#include <string>

// A finished record: the scope's name and its duration in seconds.
class QUELLMOOR_API QMProfileScopeData {
  public:
    // A record with the given name and duration 0.0.
    QMProfileScopeData(const std::string& name);

    std::string name;
    double duration;
};

// Times a named stretch of code; its end appends a record, and saves once 2000 are held.
class QUELLMOOR_API QMProfileScope {
  public:
    // Copies the name, then reads SystemTime::GetInSeconds() as the start.
    QMProfileScope(const std::string& name);
    // Member-wise: the copy ends on its own and leaves its own record.
    QMProfileScope(const QMProfileScope& other);
    QMProfileScope& operator=(const QMProfileScope& other);
    ~QMProfileScope();

    std::string name;
    double startTime;  // seconds since the time base
};

// Deletes every record in the store.
QUELLMOOR_API void QMPROFILE_CLEAR();

// Appends one line per record to the report file and deletes the records written. The report is
// qmprofile.txt in the working directory, or d:\qmprofile.txt on Windows. A report that cannot
// be opened or written is one line on std::cerr; the records not written stay for the next save.
QUELLMOOR_API void QMPROFILE_SAVE();

// QMPROFILE_SCOPE("name") times the rest of the enclosing block, as a QMProfileScope of that
// name would; QMPROFILE_FUNCTION() does so under the enclosing function's qualified name
// ("Physics::update", see FunctionName.h), worked out once, by the first call through it. Define
// QUELLMOOR_PROFILE as 0 before including this header (or for the whole host) and both expand
// to nothing: no scope, no record, and their arguments are not evaluated.
#if !defined(QUELLMOOR_PROFILE)
#define QUELLMOOR_PROFILE 1
#endif
#define QMPROFILE_CONCATENATE_(a, b) a##b
#define QMPROFILE_CONCATENATE(a, b) QMPROFILE_CONCATENATE_(a, b)
#if QUELLMOOR_PROFILE
#define QMPROFILE_SCOPE(name) \
    QMProfileScope QMPROFILE_CONCATENATE(qmProfileScope_, __COUNTER__)(name)
#define QMPROFILE_FUNCTION() QMPROFILE_FUNCTION_NUMBERED(__COUNTER__)
#define QMPROFILE_FUNCTION_NUMBERED(number) QMPROFILE_FUNCTION_NAMED(number)
#define QMPROFILE_FUNCTION_NAMED(number)                                       \
    static const std::string qmProfileFunctionName_##number =                  \
        quellmoor::profile_detail::functionName(QMPROFILE_FUNCTION_SIGNATURE); \
    QMProfileScope qmProfileScope_##number(qmProfileFunctionName_##number)
#else
#define QMPROFILE_SCOPE(name)
#define QMPROFILE_FUNCTION()
#endif

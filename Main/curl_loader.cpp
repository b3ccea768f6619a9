// libcurl is loaded by the first web call, not at the program's start: with
// the libraries it brings (TLS, Kerberos, LDAP and more) it took a fifth of
// the start-up. The functions of libcurl the program calls are defined
// here and forward to the library, loaded once; without it each fails as
// libcurl fails, and curl_global_init first, so no session starts.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "Main/counting/shared_library.h"

#include <cstdarg>

namespace {

const counting::SharedLibrary& library()
{
    static const counting::SharedLibrary curl("libcurl.so.4");
    return curl;
}

#define ZEQ_REAL(name) ZEQ_LIBRARY_FUNCTION(library(), name)

} // namespace

extern "C" {

CURLcode curl_global_init(long flags)
{
    ZEQ_REAL(curl_global_init);
    return function ? function(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init()
{
    ZEQ_REAL(curl_easy_init);
    return function ? function() : nullptr;
}

void curl_easy_cleanup(CURL* curl)
{
    ZEQ_REAL(curl_easy_cleanup);
    if (function)
        function(curl);
}

void curl_easy_reset(CURL* curl)
{
    ZEQ_REAL(curl_easy_reset);
    if (function)
        function(curl);
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    ZEQ_REAL(curl_easy_setopt);
    if (!function)
        return CURLE_FAILED_INIT;
    // The value is read as libcurl reads it: the option's number tells its kind.
    va_list values;
    va_start(values, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = function(curl, option, va_arg(values, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = function(curl, option, va_arg(values, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = function(curl, option, va_arg(values, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = function(curl, option, va_arg(values, curl_off_t));
    else
        result = function(curl, option, va_arg(values, void*));
    va_end(values);
    return result;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    ZEQ_REAL(curl_easy_getinfo);
    if (!function)
        return CURLE_FAILED_INIT;
    va_list values;
    va_start(values, info);
    // Every kind of information is written through one pointer.
    const CURLcode result = function(curl, info, va_arg(values, void*));
    va_end(values);
    return result;
}

const char* curl_easy_strerror(CURLcode code)
{
    ZEQ_REAL(curl_easy_strerror);
    return function ? function(code) : "";
}

CURLM* curl_multi_init()
{
    ZEQ_REAL(curl_multi_init);
    return function ? function() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy)
{
    ZEQ_REAL(curl_multi_add_handle);
    return function ? function(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy)
{
    ZEQ_REAL(curl_multi_remove_handle);
    return function ? function(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    ZEQ_REAL(curl_multi_perform);
    return function ? function(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd* extra, unsigned int count,
                          int timeout_ms, int* ready)
{
    ZEQ_REAL(curl_multi_poll);
    return function ? function(multi, extra, count, timeout_ms, ready) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left)
{
    ZEQ_REAL(curl_multi_info_read);
    return function ? function(multi, left) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    ZEQ_REAL(curl_multi_cleanup);
    return function ? function(multi) : CURLM_INTERNAL_ERROR;
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text)
{
    ZEQ_REAL(curl_slist_append);
    return function ? function(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list)
{
    ZEQ_REAL(curl_slist_free_all);
    if (function)
        function(list);
}

} // extern "C"

/*
 * Deleters that let unique_ptr hold libcurl easy handles, parsed URLs and returned strings, each
 * released by its own libcurl call.
 */
#pragma once

#include <curl/curl.h>

#include <memory>

namespace kestrelia {

struct CurlEasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlUrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlCleanup>;
using CurlString = std::unique_ptr<char, CurlFree>;

}  // namespace kestrelia

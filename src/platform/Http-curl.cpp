#include <curl/curl.h>

#include <mutex>

#include "Platform.h"

namespace platform {

namespace {
size_t DiscardBody(char*, size_t size, size_t count, void*) {
  return size * count;
}

struct TBoundedBody {
  std::string* Text;
  size_t Max;
};
// Keeps at most Max bytes; more ends the transfer (an error).
size_t KeepBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<TBoundedBody*>(user);
  size_t n = size * count;
  if (body->Text->size() + n > body->Max) return 0;
  body->Text->append(data, n);
  return n;
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A handle for one request with the time-outs every request shares: the
// connect time-out, a read time-out (no byte for that long ends it), both
// together as the limit of the whole request. Null when curl cannot start.
CURL* NewRequest(const std::string& url, long connectTimeoutMs, long readTimeoutMs) {
  if (url.empty()) return nullptr;
  InitCurlOnce();
  CURL* curl = curl_easy_init();
  if (!curl) return nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (readTimeoutMs + 999) / 1000);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, connectTimeoutMs + readTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  return curl;
}

// Keeps at most maxBytes of the answer in `sink`; an HTTP error status fails.
void KeepAnswer(CURL* curl, TBoundedBody& sink) {
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
}

// keepGoing, when given, is asked about once a second and at every
// transfer step: false ends the request.
void SetKeepGoing(CURL* curl, const std::function<bool()>& keepGoing) {
  if (!keepGoing) return;
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &keepGoing);
  curl_easy_setopt(
      curl, CURLOPT_XFERINFOFUNCTION,
      +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
        return (*static_cast<const std::function<bool()>*>(user))() ? 0 : 1;
      });
}

bool Perform(CURL* curl) {
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return rc == CURLE_OK;
}
}  // namespace

bool HttpPostForm(const std::string& url, const FormFields& fields, long connectTimeoutMs,
                  long readTimeoutMs) {
  std::string ignored;
  return HttpPostForm(url, fields, connectTimeoutMs, readTimeoutMs, 0, ignored);
}

std::string FormBody(const FormFields& fields) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string body;
  auto put = [&body](const std::string& text) {
    for (unsigned char c : text) {
      bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '.' || c == '_' || c == '~';
      if (plain) {
        body += static_cast<char>(c);
      } else {
        body += '%';
        body += kHex[c >> 4];
        body += kHex[c & 15];
      }
    }
  };
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    put(name);
    body += '=';
    put(value);
  }
  return body;
}

bool HttpPostForm(const std::string& url, const FormFields& fields, long connectTimeoutMs,
                  long readTimeoutMs, size_t maxAnswerBytes, std::string& answer,
                  const std::function<bool()>& keepGoing) {
  answer.clear();
  CURL* curl = NewRequest(url, connectTimeoutMs, readTimeoutMs);
  if (!curl) return false;
  std::string body = FormBody(fields);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  TBoundedBody sink{&answer, maxAnswerBytes};
  SetKeepGoing(curl, keepGoing);
  if (maxAnswerBytes == 0) {
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
  } else {
    KeepAnswer(curl, sink);
  }
  return Perform(curl);
}

bool HttpGet(const std::string& url, long connectTimeoutMs, long readTimeoutMs, size_t maxBytes,
             std::string& body, const std::function<bool()>& keepGoing) {
  body.clear();
  CURL* curl = NewRequest(url, connectTimeoutMs, readTimeoutMs);
  if (!curl) return false;
  TBoundedBody sink{&body, maxBytes};
  KeepAnswer(curl, sink);
  SetKeepGoing(curl, keepGoing);
  return Perform(curl);
}

}  // namespace platform

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "Platform.h"

namespace platform {

namespace {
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
  // Plain web addresses only: an address from a LAN answer must not name a file.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  return curl;
}

}  // namespace

bool HttpPostForm(const std::string& url, const FormFields& fields, long connectTimeoutMs,
                  long readTimeoutMs) {
  std::string ignored;
  return HttpPostForm(url, fields, connectTimeoutMs, readTimeoutMs, 64 * 1024, ignored);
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

THttpAnswer HttpExchange(const THttpRequest& request) {
  THttpAnswer answer;
  CURL* curl = NewRequest(request.Url, request.ConnectTimeoutMs,
                          std::max(1L, request.TotalTimeoutMs - request.ConnectTimeoutMs));
  if (!curl) {
    answer.Error = request.Url.empty() ? "no address" : "the HTTP client cannot start";
    return answer;
  }
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.TotalTimeoutMs);
  char reason[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
  // Only the address asked for: a redirect could lead anywhere.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_slist* headers = nullptr;
  for (const auto& h : request.Headers) headers = curl_slist_append(headers, h.c_str());
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (request.Method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.Body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.Body.size()));
  } else if (request.Method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
  }
  TBoundedBody sink{&answer.Body, request.MaxAnswerBytes};
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

  // The multi interface lets a stop end the request within a poll's 100 ms,
  // where the progress callback of a stalled transfer comes once a second.
  CURLM* multi = curl_multi_init();
  CURLcode result = CURLE_FAILED_INIT;
  bool stopped = false;
  if (multi && curl_multi_add_handle(multi, curl) == CURLM_OK) {
    for (;;) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      if (running == 0) {
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &left))
          if (m->msg == CURLMSG_DONE) result = m->data.result;
        break;
      }
      if (request.KeepGoing && !request.KeepGoing()) {
        stopped = true;
        break;
      }
      curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    curl_multi_remove_handle(multi, curl);
  }
  if (multi) curl_multi_cleanup(multi);
  if (result == CURLE_OK) {
    answer.Answered = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.Status);
    curl_header* retry = nullptr;
    if (curl_easy_header(curl, "Retry-After", 0, CURLH_HEADER, -1, &retry) == CURLHE_OK && retry &&
        retry->value) {
      // Seconds only (the date form is not sent to us); bounded to an hour.
      char* end = nullptr;
      long seconds = std::strtol(retry->value, &end, 10);
      if (end != retry->value && *end == '\0' && seconds > 0)
        answer.RetryAfter = static_cast<int>(std::min(seconds, 3600L));
    }
  } else if (stopped) {
    answer.Error = "stopped";
  } else if (result == CURLE_WRITE_ERROR && answer.Body.size() <= request.MaxAnswerBytes) {
    answer.Error = "the answer is longer than " + std::to_string(request.MaxAnswerBytes) + " bytes";
  } else {
    answer.Error = *reason ? reason : curl_easy_strerror(result);
  }
  if (!answer.Answered) answer.Body.clear();
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  return answer;
}

namespace {
// The older entry points: an HTTP error status fails too, with its reason.
bool Keep(const THttpAnswer& answer, std::string& body, std::string* why) {
  bool ok = answer.Answered && answer.Status < 400;
  if (ok) {
    body = answer.Body;
  } else if (why) {
    *why = answer.Reason();
  }
  return ok;
}
}  // namespace

bool HttpPostForm(const std::string& url, const FormFields& fields, long connectTimeoutMs,
                  long readTimeoutMs, size_t maxAnswerBytes, std::string& answer,
                  const std::function<bool()>& keepGoing, std::string* why) {
  answer.clear();
  THttpRequest request;
  request.Method = "POST";
  request.Url = url;
  request.Headers = {"Content-Type: application/x-www-form-urlencoded", "Expect:"};
  request.Body = FormBody(fields);
  request.ConnectTimeoutMs = connectTimeoutMs;
  request.TotalTimeoutMs = connectTimeoutMs + readTimeoutMs;
  request.MaxAnswerBytes = maxAnswerBytes;
  request.KeepGoing = keepGoing;
  return Keep(HttpExchange(request), answer, why);
}

bool HttpGet(const std::string& url, long connectTimeoutMs, long readTimeoutMs, size_t maxBytes,
             std::string& body, const std::function<bool()>& keepGoing, std::string* why) {
  body.clear();
  THttpRequest request;
  request.Url = url;
  request.ConnectTimeoutMs = connectTimeoutMs;
  request.TotalTimeoutMs = connectTimeoutMs + readTimeoutMs;
  request.MaxAnswerBytes = maxBytes;
  request.KeepGoing = keepGoing;
  return Keep(HttpExchange(request), body, why);
}

}  // namespace platform

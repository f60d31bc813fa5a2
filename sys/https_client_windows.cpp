/*
 * Carries one HTTP or HTTPS request through WinHTTP, with CryptoAPI computing the pin of the
 * server's key. Both libraries are reached through a table of function pointers that is filled
 * once, on first use, and has to be complete before httpsCall opens anything. httpsCall then opens
 * session, connection and request, sends the headers, compares the pin if there is one, writes the
 * body and reads the answer piece by piece. A failed WinHTTP call is turned into an HttpsFailure
 * from GetLastError, together with whether the request counts as sent.
 */
#include "sys/https_client.h"

#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <vector>

#include "sys/wide.h"

namespace netrouse {
namespace {

// WinHTTP and CryptoAPI are not KnownDLLs: imported statically they would
// be looked for beside the program first, so their functions are taken
// from System32 at run time (decltype keeps each one's declared type).
struct WindowsHttpApi {
  decltype(&WinHttpOpen) open = nullptr;
  decltype(&WinHttpSetTimeouts) setTimeouts = nullptr;
  decltype(&WinHttpConnect) connect = nullptr;
  decltype(&WinHttpOpenRequest) openRequest = nullptr;
  decltype(&WinHttpSetOption) setOption = nullptr;
  decltype(&WinHttpQueryOption) queryOption = nullptr;
  decltype(&WinHttpSendRequest) sendRequest = nullptr;
  decltype(&WinHttpWriteData) writeData = nullptr;
  decltype(&WinHttpReceiveResponse) receiveResponse = nullptr;
  decltype(&WinHttpQueryHeaders) queryHeaders = nullptr;
  decltype(&WinHttpReadData) readData = nullptr;
  decltype(&WinHttpCloseHandle) closeHandle = nullptr;
  decltype(&CryptEncodeObjectEx) encodeObject = nullptr;
  decltype(&CertFreeCertificateContext) freeCertificate = nullptr;
  decltype(&CryptHashCertificate2) hashCertificate = nullptr;
  decltype(&CryptBinaryToStringA) binaryToString = nullptr;

  // Callers use the pointers without testing them one by one, so a function added to the table
  // must be added here too, or a missing one would be called through null.
  bool complete() const {
    return open && setTimeouts && connect && openRequest && setOption && queryOption && sendRequest && writeData &&
           receiveResponse && queryHeaders && readData && closeHandle && encodeObject && freeCertificate &&
           hashCertificate && binaryToString;
  }
};

template <typename Function>
void take(Function& slot, const wchar_t* dll, const char* name) {
  // The slot's own type supplies the cast, so each name must be paired with the slot declared from
  // that same function; the compiler cannot notice a mix-up.
  slot = reinterpret_cast<Function>(system32Function(dll, name));
}

const WindowsHttpApi& windowsHttpApi() {
  // A local static is initialized once, even with several threads calling. A load that came out
  // incomplete is kept too: later calls see the same table and do not try again.
  static const WindowsHttpApi api = [] {
    WindowsHttpApi a;
    take(a.open, L"winhttp.dll", "WinHttpOpen");
    take(a.setTimeouts, L"winhttp.dll", "WinHttpSetTimeouts");
    take(a.connect, L"winhttp.dll", "WinHttpConnect");
    take(a.openRequest, L"winhttp.dll", "WinHttpOpenRequest");
    take(a.setOption, L"winhttp.dll", "WinHttpSetOption");
    take(a.queryOption, L"winhttp.dll", "WinHttpQueryOption");
    take(a.sendRequest, L"winhttp.dll", "WinHttpSendRequest");
    take(a.writeData, L"winhttp.dll", "WinHttpWriteData");
    take(a.receiveResponse, L"winhttp.dll", "WinHttpReceiveResponse");
    take(a.queryHeaders, L"winhttp.dll", "WinHttpQueryHeaders");
    take(a.readData, L"winhttp.dll", "WinHttpReadData");
    take(a.closeHandle, L"winhttp.dll", "WinHttpCloseHandle");
    take(a.encodeObject, L"crypt32.dll", "CryptEncodeObjectEx");
    take(a.freeCertificate, L"crypt32.dll", "CertFreeCertificateContext");
    take(a.hashCertificate, L"crypt32.dll", "CryptHashCertificate2");
    take(a.binaryToString, L"crypt32.dll", "CryptBinaryToStringA");
    return a;
  }();
  return api;
}

// Owns one WinHTTP handle and closes it when the scope ends, which covers the many early returns
// of httpsCall. Copying is deleted because two owners would close the same handle twice. A null
// handle is allowed, tests false and is not closed.
class Handle {
 public:
  explicit Handle(HINTERNET h) : h_(h) {}
  ~Handle() {
    if (h_) windowsHttpApi().closeHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_;
};

// Codes not listed stay Protocol. The number is appended to the system's message, so an unresolved
// name gives Address and a text ending in （12007）. Take the code from GetLastError right after the
// failing call, before another call can replace it.
HttpsFailure failureOf(DWORD code, bool sent) {
  HttpsProblem problem = HttpsProblem::Protocol;
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: problem = HttpsProblem::Address; break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR: problem = HttpsProblem::Connect; break;
    case ERROR_WINHTTP_TIMEOUT: problem = HttpsProblem::TimedOut; break;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE: problem = HttpsProblem::Certificate; break;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: problem = HttpsProblem::Tls; break;
    default: break;
  }
  return {problem, systemMessage(code) + "（" + std::to_string(code) + "）", "", sent};
}

// The pin of the key the server showed.
std::string pinOf(HINTERNET request) {
  const WindowsHttpApi& api = windowsHttpApi();
  PCCERT_CONTEXT cert = nullptr;
  DWORD size = sizeof cert;
  // The query hands over a certificate context that the caller has to free. Without one the result
  // is "", which cannot equal a non-empty pin, so httpsCall reports a mismatch.
  if (!api.queryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &cert, &size) || !cert) return "";
  BYTE* der = nullptr;
  DWORD derSize = 0;
  const BOOL encoded = api.encodeObject(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, &cert->pCertInfo->SubjectPublicKeyInfo,
                                        CRYPT_ENCODE_ALLOC_FLAG, nullptr, &der, &derSize);
  // SubjectPublicKeyInfo points into the certificate, so the context is released only after the
  // encoding. The encoder allocated der itself (CRYPT_ENCODE_ALLOC_FLAG), hence LocalFree below.
  api.freeCertificate(cert);
  if (!encoded) return "";
  const std::vector<std::uint8_t> info(der, der + derSize);
  LocalFree(der);
  return publicKeyInfoPin(info);
}

std::string headerOf(HINTERNET request, DWORD which) {
  const WindowsHttpApi& api = windowsHttpApi();
  DWORD size = 0;
  // Asks for the size only and is expected to fail with ERROR_INSUFFICIENT_BUFFER; another error,
  // such as an absent header, gives "". Sizes are in bytes, and this one includes the terminator
  // while the second call's does not: for "120" the first reports 8, the buffer gets 8 / 2 + 1 = 5
  // characters, and the second reports 6, so 3 characters are converted.
  api.queryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return "";
  std::vector<wchar_t> value(size / sizeof(wchar_t) + 1);
  if (!api.queryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return "";
  }
  return fromWide(std::wstring_view(value.data(), size / sizeof(wchar_t)));
}

}  // namespace

std::string publicKeyInfoPin(const std::vector<std::uint8_t>& subjectPublicKeyInfoDer) {
  const WindowsHttpApi& api = windowsHttpApi();
  if (!api.complete()) return "";
  BYTE digest[32];
  // Holds the buffer's size going in and the digest's length coming out; any length other than 32
  // is refused.
  DWORD digestSize = sizeof digest;
  if (!api.hashCertificate(BCRYPT_SHA256_ALGORITHM, 0, nullptr, subjectPublicKeyInfoDer.data(),
                           static_cast<DWORD>(subjectPublicKeyInfoDer.size()), digest, &digestSize) ||
      digestSize != sizeof digest) {
    return "";
  }
  char text[64] = {};
  DWORD textSize = sizeof text;
  // NOCRLF keeps line breaks out of the text, which would otherwise make the comparison with a pin
  // fail. On success textSize no longer counts the terminator: 44 characters for a 32-byte digest.
  if (!api.binaryToString(digest, sizeof digest, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, text, &textSize)) return "";
  return "sha256//" + std::string(text, textSize);
}

tl::expected<HttpsAnswer, HttpsFailure> httpsCall(const HttpsCall& call) {
  const WindowsHttpApi& api = windowsHttpApi();
  // Has to come before the first Handle is made, since its destructor calls through the table as
  // well.
  if (!api.complete()) {
    return tl::unexpected(HttpsFailure{HttpsProblem::Protocol, "无法从 System32 载入 winhttp.dll 或 crypt32.dll", "", false});
  }
  // No proxy: the relay stands on the administrator's own network, and a
  // proxy between would only see an opaque tunnel anyway.
  const Handle session(api.open(L"netrouse-wake", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return tl::unexpected(failureOf(GetLastError(), false));
  // WinHTTP takes milliseconds: 30 seconds become 30000.
  const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(call.timeout).count());
  api.setTimeouts(session.get(), ms, ms, ms, ms);
  const Handle connection(api.connect(session.get(), toWide(call.host).c_str(), call.port, 0));
  if (!connection) return tl::unexpected(failureOf(GetLastError(), false));
  const Handle request(api.openRequest(connection.get(), toWide(call.method).c_str(), toWide(call.path).c_str(),
                                          nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                          call.tls ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return tl::unexpected(failureOf(GetLastError(), false));
  if (call.tls && !call.pin.empty()) {
    // The pin decides, not an authority or a name: WinHTTP takes the
    // certificate, and the key is compared below before the body goes.
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                  SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
    api.setOption(request.get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
  }
  // Each header line ends in CRLF, the separator WinHTTP expects between added headers.
  std::wstring headers = L"Accept: application/json\r\n";
  if (!call.bearer.empty()) headers += L"Authorization: Bearer " + toWide(call.bearer) + L"\r\n";
  if (!call.body.empty()) headers += L"Content-Type: application/json\r\n";
  // The headers now, the body only after the key is known to be the
  // pinned one: WinHttpSendRequest with the body's length and no body
  // leaves it to WinHttpWriteData (WinHTTP's documented way to send a
  // body in parts).
  if (!api.sendRequest(request.get(), headers.c_str(), static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0,
                          static_cast<DWORD>(call.body.size()), 0)) {
    return tl::unexpected(failureOf(GetLastError(), false));
  }
  if (call.tls && !call.pin.empty()) {
    // The certificate can be queried only after the handshake, which sendRequest has completed by
    // now.
    const std::string seen = pinOf(request.get());
    if (seen != call.pin) return tl::unexpected(HttpsFailure{HttpsProblem::PinMismatch, "公钥与指定的指纹不同", seen, false});
  }
  if (!call.body.empty()) {
    DWORD written = 0;
    // The length written must match the one announced to sendRequest, so a short write is a
    // failure too. From here on failures are marked as sent, because the server may have acted on
    // the request.
    if (!api.writeData(request.get(), call.body.data(), static_cast<DWORD>(call.body.size()), &written) ||
        written != call.body.size()) {
      return tl::unexpected(failureOf(GetLastError(), true));
    }
  }
  // Ends the request and waits for the answer's headers; the status, Retry-After and body can be
  // read only after it.
  if (!api.receiveResponse(request.get(), nullptr)) return tl::unexpected(failureOf(GetLastError(), true));
  DWORD status = 0, statusSize = sizeof status;
  // FLAG_NUMBER makes WinHTTP convert the status into a DWORD, so no text has to be parsed.
  if (!api.queryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX)) {
    return tl::unexpected(failureOf(GetLastError(), true));
  }
  HttpsAnswer answer;
  answer.status = static_cast<int>(status);
  answer.retryAfter = headerOf(request.get(), WINHTTP_QUERY_RETRY_AFTER);
  for (;;) {
    char piece[8192];
    DWORD got = 0;
    if (!api.readData(request.get(), piece, sizeof piece, &got)) return tl::unexpected(failureOf(GetLastError(), true));
    // A successful read of zero bytes marks the end of the body.
    if (got == 0) break;
    answer.body.append(piece, got);
    // Checked after each piece, so memory use exceeds the limit by at most one piece of 8192
    // bytes. A body of exactly 1048576 bytes passes; one byte more fails the call, and no
    // shortened answer is returned.
    if (answer.body.size() > kHttpsBodyLimit) {
      return tl::unexpected(HttpsFailure{HttpsProblem::Protocol, "回答太长", "", true});
    }
  }
  return answer;
}

}  // namespace netrouse

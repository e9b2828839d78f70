/*
 * Turns the outcome of a fetch into one short Chinese text for the user. FaultWords gives each
 * fault a fixed wording. FailureWords ranks a fault above the HTTP status and falls back to a
 * status message only when the transfer itself raised no fault.
 */
#include "webtext/fetch_failure.h"

namespace quorrin {

Utf8 FaultWords(FetchFault fault) {
  switch (fault) {
    case FetchFault::kNone:
      return Utf8();
    case FetchFault::kBadAddress:
      return "地址无效"_u8;
    case FetchFault::kNoHost:
      return "找不到服务器"_u8;
    case FetchFault::kRefused:
      return "无法连接服务器"_u8;
    case FetchFault::kConnectTimeout:
      return "连接服务器超时"_u8;
    case FetchFault::kStalled:
      return "服务器响应超时"_u8;
    case FetchFault::kCertificate:
      return "服务器证书无效"_u8;
    case FetchFault::kSecureChannel:
      return "无法建立安全连接"_u8;
    case FetchFault::kProxyUnreachable:
      return "无法连接代理服务器"_u8;
    case FetchFault::kProxyRefused:
      return "代理服务器拒绝连接"_u8;
    case FetchFault::kProxyLogin:
      return "代理服务器需要登录"_u8;
    case FetchFault::kReset:
      return "连接被中断"_u8;
    case FetchFault::kCutShort:
      return "内容不完整"_u8;
    case FetchFault::kTooLarge:
      return "内容过大"_u8;
    case FetchFault::kTooManyRedirects:
      return "重定向过多"_u8;
    case FetchFault::kBadRedirect:
      return "不支持的重定向地址"_u8;
    case FetchFault::kUndecodable:
      return "无法解码内容"_u8;
    case FetchFault::kOther:
      return "网络错误"_u8;
  }
  // Reached only by a value that matches no enumerator, such as one cast from an integer.
  return "网络错误"_u8;
}

Utf8 FailureWords(FetchFault fault, long status) {
  // A fault wins over any status, so a stall after a 200 response still reports the stall.
  if (fault != FetchFault::kNone) return FaultWords(fault);
  // Status 0 (no response) and negative values give empty text; 404 gives the bracketed message
  // with 404 inside, and 200 or 204 give empty text.
  if (status > 0 && (status < 200 || status > 299))
    return "服务器返回错误（"_u8 + Utf8(std::to_string(status)) + "）"_u8;
  return Utf8();
}

}  // namespace quorrin

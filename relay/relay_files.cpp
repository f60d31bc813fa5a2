/*
 * Ties the relay's configuration, tokens and TLS identity to files on disk and puts failures into
 * words for the administrator. The configuration is loaded first, since its paths decide where the
 * other functions read and write. The identity is either the configured pair or a self-signed one
 * kept beside the token file, made when needed and used again on later starts. Nothing is held in
 * memory between calls; the files are the only shared state.
 */
#include "relay/relay_files.h"

#include <unistd.h>

#include "sys/regular_file.h"
#include "util/read_error_text.h"
#include "util/unicode.h"

namespace netrouse {
namespace {

// Far above any real file: a bound on a mistaken path.
constexpr std::size_t kConfigLimit = 1 << 20;
constexpr std::size_t kTokensLimit = 4 << 20;
constexpr std::size_t kPemLimit = 1 << 20;

// Writes the low twelve bits as four digits, highest first, and drops the file type bits above
// them: a mode of 0100640 reads 0640.
std::string octal(std::uint32_t mode) {
  std::string out;
  for (int shift = 9; shift >= 0; shift -= 3) out += static_cast<char>('0' + ((mode >> shift) & 7));
  return out;
}

// A bare file name lies in the current folder. A slash at 0 is handled apart because cutting there
// would leave an empty text: /tokens gives /, while /a/b gives /a.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

tl::expected<std::string, std::string> readPem(const std::string& what, const std::string& path) {
  auto text = readRegularFile(path, kPemLimit);
  if (!text) return tl::unexpected("无法读取" + what + " " + path + "：" + readErrorText(text.error()));
  return *text;
}

}  // namespace

// error.mode, error.uid and error.text are each read only for the problem they belong to.
std::string privateFileErrorText(const std::string& what, const std::string& path, const PrivateFileError& error) {
  const std::string head = what + " " + path;
  switch (error.problem) {
    case PrivateFileProblem::Missing: return head + " 不存在";
    case PrivateFileProblem::NotRegular: return head + " 不是普通文件（符号链接也不接受）";
    case PrivateFileProblem::OpenToOthers:
      return head + " 的权限是 " + octal(error.mode) + "，组或其他用户可以读写它；请运行 chmod 600 " + path;
    case PrivateFileProblem::WrongOwner:
      return head + " 的属主是 uid " + std::to_string(error.uid) + "，既不是运行本程序的用户（uid " +
             std::to_string(::geteuid()) + "）也不是 root";
    case PrivateFileProblem::TooLarge: return head + " 太大";
    case PrivateFileProblem::Other: return "无法读取" + head + "：" + error.text;
  }
  return head;
}

tl::expected<RelayConfig, std::string> loadRelayConfig(const std::string& path) {
  auto text = readRegularFile(path, kConfigLimit);
  if (!text) return tl::unexpected("无法读取配置文件 " + path + "：" + readErrorText(text.error()));
  return parseRelayConfig(*text, path);
}

tl::expected<std::vector<RelayToken>, std::string> loadTokens(const RelayConfig& config) {
  auto text = readPrivateFile(config.tokens, kTokensLimit);
  // A token file that does not exist yet means no tokens, which is no error. Other failures must
  // not pass as an empty list, so they are reported.
  if (!text && text.error().problem == PrivateFileProblem::Missing) return std::vector<RelayToken>{};
  if (!text) return tl::unexpected(privateFileErrorText("令牌文件", config.tokens, text.error()));
  return parseTokenFile(*text, config.tokens);
}

tl::expected<void, std::string> saveTokens(const RelayConfig& config, const std::vector<RelayToken>& tokens) {
  // The list replaces the whole file, so the caller must pass every token to be kept, not just a
  // new one.
  auto written = writeFileWhole(config.tokens, tokenFileText(tokens), FileAccess::OwnerOnly, Replace::Allowed);
  if (!written) return tl::unexpected("无法写入令牌文件：" + written.error().text);
  return {};
}

// Both paths follow the token file: with the default token path the key is
// /var/lib/netrouse-relay/relay.key.
std::string selfSignedKeyPath(const RelayConfig& config) { return folderOf(config.tokens) + "/relay.key"; }
std::string selfSignedCertificatePath(const RelayConfig& config) { return folderOf(config.tokens) + "/relay.crt"; }

// commonName matters only when a self-signed certificate has to be made; a configured or stored
// pair is returned as it is.
tl::expected<TlsIdentity, std::string> loadIdentity(const RelayConfig& config, const std::string& commonName) {
  // The parser refuses a certificate without a key, so a certificate here means config.key is set
  // as well.
  if (!config.certificate.empty()) {
    auto cert = readPem("证书", config.certificate);
    if (!cert) return tl::unexpected(cert.error());
    // The administrator's key may be shared with a group (Debian's
    // ssl-cert), never with everyone.
    const auto status = fileStatus(config.key);
    // 006 covers reading and writing by others: 0640 passes, while 0644 leaves 4 and is refused.
    if (status && (status->mode & 006) != 0) {
      return tl::unexpected("私钥 " + config.key + " 的权限是 " + octal(status->mode) + "，所有用户都可以读写它；请运行 chmod o= " +
                            config.key);
    }
    auto key = readPem("私钥", config.key);
    if (!key) return tl::unexpected(key.error());
    // Two layers of result: an error means the two could not be compared, a false value that they
    // were compared and do not belong together.
    const auto same = certificateMatchesKey(*cert, *key);
    if (!same) return tl::unexpected(config.certificate + "：" + same.error());
    if (!*same) return tl::unexpected("证书 " + config.certificate + " 与私钥 " + config.key + " 不是一对");
    return TlsIdentity{*cert, *key};
  }
  const std::string keyPath = selfSignedKeyPath(config), certPath = selfSignedCertificatePath(config);
  // The key comes before the certificate, which is tested against it and, if need be, made from
  // it.
  auto key = readPrivateFile(keyPath, kPemLimit);
  if (!key && key.error().problem == PrivateFileProblem::Missing) {
    auto made = newPrivateKey();
    if (!made) return tl::unexpected(made.error());
    // Replace::Never keeps a key that appeared since the read above; overwriting it would leave
    // the other start with a key that is no longer on disk.
    auto written = writeFileWhole(keyPath, *made, FileAccess::OwnerOnly, Replace::Never);
    // Another start made one at the same moment: its key is the one.
    if (!written && !written.error().exists) return tl::unexpected("无法保存自签名私钥：" + written.error().text);
    // Read back instead of using made, which may have lost to another start's key. The new file
    // also passes the same tests as an old one.
    key = readPrivateFile(keyPath, kPemLimit);
  }
  if (!key) return tl::unexpected(privateFileErrorText("自签名私钥", keyPath, key.error()));
  auto cert = readRegularFile(certPath, kPemLimit);
  // A missing certificate is made below; other read failures end the call here.
  if (!cert && cert.error().problem != ReadProblem::Missing) {
    return tl::unexpected("无法读取自签名证书 " + certPath + "：" + readErrorText(cert.error()));
  }
  // A certificate that is unreadable or not the key's is made anew.
  const auto same = cert ? certificateMatchesKey(*cert, *key) : tl::expected<bool, std::string>(false);
  // An error from the comparison counts like a mismatch, so same is tested before its value is
  // read.
  if (cert && same && *same) return TlsIdentity{*cert, *key};
  // Made from the key already on disk, so losing the certificate alone does not change the key.
  auto made = selfSignedCertificate(*key, commonName);
  if (!made) return tl::unexpected(made.error());
  // A certificate is public, so everyone may read it, and unlike the key a stale one may be
  // replaced.
  auto written = writeFileWhole(certPath, *made, FileAccess::EveryoneReads, Replace::Allowed);
  if (!written) return tl::unexpected("无法保存自签名证书：" + written.error().text);
  return TlsIdentity{*made, *key};
}

}  // namespace netrouse

/*
 * Runs blocking HTTP transfers on libcurl: a JSON document posted with the answer's body dropped,
 * and a GET streamed into a file. Both check the URL's scheme, take a fresh handle from newHandle,
 * add their own options and perform the transfer on the calling thread. Failures leave as
 * KdsError, worded by failureText when the connection or the transfer itself broke and by the
 * caller when the HTTP status or the file is at fault. Handles are not reused, so calls share
 * nothing but the one-time libcurl initialisation.
 */
#include "updates/http.h"

#include "common/codec.h"
#include "common/kdserror.h"
#include "common/programversion.h"

#include <QSaveFile>
#include <QUrl>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace kds::http {

namespace {

// Global initialisation has to be finished before a handle is made, and not every libcurl build
// lets threads run it at once; call_once makes concurrent first callers wait for a single run.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

bool isHttp(const QString& url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString hostOf(const QString& url) { return QUrl(url).host(); }

Easy newHandle(const QString& url, const Timeouts& timeouts)
{
    initCurlOnce();
    Easy curl(curl_easy_init());
    if (!curl)
        throw KdsError(
            QStringLiteral("Не удалось создать сокет. Код ошибки: %1").arg(int(CURLE_FAILED_INIT)));
    // libcurl copies string options such as the URL and the user agent, so these local byte arrays
    // may end with the function.
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.constData());
    // Other schemes (file://, ftp://...) never get through, also not by a redirect.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its time-outs; signals act on the whole process and do
    // not mix with threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // curl_easy_setopt is variadic and reads numeric options as long, so the int fields need the
    // cast.
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, long(timeouts.connectMs));
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, long(timeouts.totalMs));
    const QByteArray agent = ("Kordis/" + programVersion()).toUtf8();
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, agent.constData());
    return curl;
}

// The message of a failed transfer, in the words the users know from the earlier program.
QString failureText(CURLcode code, const QString& url, bool post)
{
    const QString number = QString::number(int(code));
    // post changes the wording for name lookup and sending only. A code without a case of its own
    // keeps libcurl's text together with its number.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return post ? QStringLiteral("Не удалось получить адрес хоста: ") + hostOf(url)
                    : QStringLiteral("Не удалось разрешить имя хоста: ") + hostOf(url);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Не удалось подключиться к серверу. Код ошибки: ") + number;
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Сервер не ответил за отведенное время: ") + url;
    case CURLE_SEND_ERROR:
        return post ? QStringLiteral("Ошибка при отправке данных. Код ошибки: ") + number
                    : QStringLiteral("Ошибка при отправке запроса. Код ошибки: ") + number;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
        return QStringLiteral("Ответ сервера получен не полностью: ") + url;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL: // the scheme was checked: this is an answer without status
        return QStringLiteral("Получен некорректный HTTP ответ");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("Слишком много перенаправлений: ") + url;
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("Сертификат сервера не прошел проверку: ") + url;
    default:
        return QStringLiteral("Ошибка соединения с сервером: %1 (%2)")
            .arg(QString::fromUtf8(curl_easy_strerror(code)), number);
    }
}

// Gives 0 when no response came; after redirects it is the status of the last response.
long statusOf(CURL* curl)
{
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// Reports the whole block as taken so the transfer goes on; without a write function libcurl would
// print the body to standard output.
size_t discardBody(char*, size_t size, size_t count, void*) { return size * count; }

// Handed to writeToFile as its user pointer; failed tells getToFile afterwards that writing the
// file, not the network, ended the transfer.
struct FileSink {
    QSaveFile* file;
    bool failed = false;
};

size_t writeToFile(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<FileSink*>(user);
    const qint64 n = qint64(size * count);
    if (sink->file->write(data, n) != n) {
        sink->failed = true;
        return 0; // stops the transfer
    }
    return size * count;
}

} // namespace

QString jsonEscape(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0x08:
            out += QLatin1String("\\b");
            break;
        case 0x09:
            out += QLatin1String("\\t");
            break;
        case 0x0A:
            out += QLatin1String("\\n");
            break;
        case 0x0C:
            out += QLatin1String("\\f");
            break;
        case 0x0D:
            out += QLatin1String("\\r");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '/':
            out += QLatin1String("\\/");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(QString::number(c.unicode(), 16).toUpper(), 4,
                                                   QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QByteArray toUtf8(const QByteArray& cp1251) { return codec::fromCp1251(cp1251).toUtf8(); }

void postJson(const QString& url, const QByteArray& utf8Document, const Timeouts& timeouts)
{
    if (!isHttp(url))
        throw KdsError(QStringLiteral("Неподдерживаемый протокол URL. Используйте http://"));
    Easy curl = newHandle(url, timeouts);
    HeaderList headers(curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8"));
    // Appending to a list that has an entry returns the same head, so headers goes on owning the
    // whole list.
    curl_slist_append(headers.get(), "Accept: application/json");
    curl_slist_append(headers.get(), "Connection: close");
    // A name without a value removes that header; libcurl could otherwise send "Expect:
    // 100-continue" with a larger body and wait for the server's go-ahead.
    curl_slist_append(headers.get(), "Expect:");
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    // libcurl keeps only the pointer, so utf8Document must stay alive and unchanged until the
    // transfer ends. The explicit size spares it from searching for a terminating zero.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, utf8Document.constData());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(utf8Document.size()));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, discardBody);
    const CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK)
        throw KdsError(failureText(code, url, true));
    // Redirects are not followed for a POST, so an answer such as 302 is reported as an error too.
    const long status = statusOf(curl.get());
    if (status < 200 || status > 299)
        throw KdsError(QStringLiteral("Сервер контролей ответил ошибкой HTTP: ")
                       + QString::number(status));
}

void getToFile(const QString& url, const QString& fileName, const Timeouts& timeouts)
{
    if (!isHttp(url))
        throw KdsError(QStringLiteral("Неподдерживаемый формат URL. Ожидается http://"));
    // Opened before the server is contacted, so a folder that cannot be written to fails without a
    // request.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw KdsError(
            QStringLiteral("Не удалось создать файл %1: %2").arg(fileName, file.errorString()));
    Easy curl = newHandle(url, timeouts);
    FileSink sink{&file};
    curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, kMaxRedirects);
    // An error status stops the transfer before its body reaches the file.
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    const CURLcode code = curl_easy_perform(curl.get());
    const long status = statusOf(curl.get());
    // FAILONERROR handles statuses from 400 up; the range test catches others, such as a 304 that
    // ends with CURLE_OK. This comes before the general check so that the message shows the HTTP
    // status.
    if (code == CURLE_HTTP_RETURNED_ERROR || (code == CURLE_OK && (status < 200 || status > 299))) {
        file.cancelWriting();
        throw KdsError(QStringLiteral("Ошибка HTTP при загрузке файла: ")
                       + QString::number(status));
    }
    if (code != CURLE_OK) {
        file.cancelWriting();
        // Asked before failureText, which would describe a failed local write as a connection
        // error.
        if (sink.failed)
            throw KdsError(
                QStringLiteral("Ошибка записи файла %1: %2").arg(fileName, file.errorString()));
        throw KdsError(failureText(code, url, false));
    }
    if (!file.commit())
        throw KdsError(
            QStringLiteral("Ошибка записи файла %1: %2").arg(fileName, file.errorString()));
}

} // namespace kds::http

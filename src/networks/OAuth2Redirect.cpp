#include "networks/OAuth2Redirect.h"

#include <QRandomGenerator>
#include <QUrlQuery>

namespace {
// A form-encoded value: "+" stands for a space, "%2B" for a plus.
QString formValue(const QUrlQuery &items, const QString &name)
{
    // Read fully encoded so a literal "+" can still be told from "%2B": "a+b%2Bc" becomes "a b+c".
    QString encoded = items.queryItemValue(name, QUrl::FullyEncoded);
    encoded.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(encoded.toUtf8());
}

// The fragment's value, or the query's when the fragment has none.
QString valueOf(const QUrlQuery &fragment, const QUrlQuery &query, const QString &name)
{
    // A name present in the fragment takes it from there, even when its value is empty.
    return formValue(fragment.hasQueryItem(name) ? fragment : query, name);
}
} // namespace

OAuth2Redirect OAuth2Redirect::readError(const QUrl &redirect)
{
    // The fragment is parsed with the same name=value rules as a query.
    const QUrlQuery fragment(redirect.fragment(QUrl::FullyEncoded));
    const QUrlQuery query(redirect.query(QUrl::FullyEncoded));
    OAuth2Redirect r;
    r.error = valueOf(fragment, query, QStringLiteral("error"));
    r.errorText = valueOf(fragment, query, QStringLiteral("error_description"));
    // With no error code the result stays Unverified, which read() takes as leave to look for a
    // token.
    if (!r.error.isEmpty())
        r.kind = r.error == QLatin1String("access_denied") || r.error == QLatin1String("login_denied")
                     ? Kind::Refused
                     : Kind::Failed;
    return r;
}

OAuth2Redirect OAuth2Redirect::read(const QUrl &redirect, const QString &expectedState)
{
    const QUrlQuery fragment(redirect.fragment(QUrl::FullyEncoded));
    const QUrlQuery query(redirect.query(QUrl::FullyEncoded));
    const QString state = valueOf(fragment, query, QStringLiteral("state"));
    // An empty expected state matches nothing, not even a redirect whose state is empty.
    if (expectedState.isEmpty() || state != expectedState)
        return {};
    OAuth2Redirect r = readError(redirect);
    if (r.kind != Kind::Unverified)
        return r;
    // A token is only ever handed over in the fragment, which never reaches a server.
    r.accessToken = formValue(fragment, QStringLiteral("access_token"));
    if (r.accessToken.isEmpty()) {
        r.kind = Kind::Failed;
        return r;
    }
    bool ok = false;
    // A missing or non-numeric lifetime gives -1.
    const qint64 lifetime = fragment.queryItemValue(QStringLiteral("expires_in")).toLongLong(&ok);
    r.expiresIn = ok ? lifetime : -1;
    r.kind = Kind::Token;
    return r;
}

QString OAuth2Redirect::newState()
{
    // Four 32-bit words are 16 bytes, shown as 32 hex characters.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

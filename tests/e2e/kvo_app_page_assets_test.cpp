// The pages the host serves reference images and scripts of the runtime folder: each one found in
// the pages is served by the static route of the built program.
#include "kvo_app_host.h"
#include "server/kvo_static_files.h"

#include <QRegularExpression>

namespace {

class PageAssets : public AppServer {};

// The local references of a page: src attributes and stylesheet links that start with "/".
QList<QByteArray> localReferences(const QByteArray& page) {
    static const QRegularExpression reference(
        QStringLiteral(R"re((?:\bsrc\s*=\s*"(/[^"]*)")|(?:<link\b[^>]*\bhref\s*=\s*"(/[^"]*)"))re"));
    QList<QByteArray> references;
    QRegularExpressionMatchIterator it = reference.globalMatch(QString::fromUtf8(page));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        references.append((match.captured(1).isEmpty() ? match.captured(2) : match.captured(1)).toUtf8());
    }
    return references;
}

} // namespace

TEST_F(PageAssets, EveryAssetThePagesReferenceIsServed) {
    startHost();
    for (const QByteArray& pagePath : {QByteArray("/?remote=1"), QByteArray("/remote-update")}) {
        SCOPED_TRACE(pagePath.toStdString());
        const RawResponse page = get(pagePath);
        ASSERT_EQ(page.status, 200);
        const QList<QByteArray> references = localReferences(page.body);
        EXPECT_FALSE(references.isEmpty()) << "each page shows at least the logo";
        for (const QByteArray& reference : references) {
            SCOPED_TRACE(reference.toStdString());
            const RawResponse asset = get(reference);
            EXPECT_EQ(asset.status, 200);
            EXPECT_FALSE(asset.body.isEmpty());
            EXPECT_NE(asset.header("content-type"), "application/octet-stream");
        }
    }
}

// The short names of the static route ("/intro.mp4") each name a file the built runtime folder
// ships; a name mapped to a file nobody ships would only ever answer 404.
TEST_F(PageAssets, EveryShortNameOfTheStaticRouteIsServed) {
    startHost();
    ASSERT_FALSE(kvoRuntimeShortNames().isEmpty());
    for (const KvoRuntimeShortName& shortName : kvoRuntimeShortNames()) {
        SCOPED_TRACE(shortName.path.toStdString());
        const RawResponse asset = get(shortName.path);
        EXPECT_EQ(asset.status, 200);
        EXPECT_FALSE(asset.body.isEmpty());
    }
}

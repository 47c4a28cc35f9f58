/*
 * Turns office files into PDFs beside them by grouping the inputs by folder and giving each group
 * to one converter run. The groups hold indices into the input list, which lead the results back
 * to the caller's order.
 */
#include "office/pdfexport.h"

#include "common/kdserror.h"
#include "office/officeconverter.h"

#include <QFileInfo>
#include <QMap>

namespace kds {

QString writePdfBeside(const QString& document) { return writePdfsBeside({document}).first(); }

QStringList writePdfsBeside(const QStringList& documents)
{
    const OfficeConverter converter;
    if (!converter.isAvailable())
        throw KdsError(kPdfNeedsLibreOffice);
    // Starting LibreOffice costs seconds, converting one more file a fraction of that.
    QMap<QString, QList<qsizetype>> byFolder;
    // Inputs a/x, b/y, a/z give folder a the indices 0 and 2, folder b the index 1.
    for (qsizetype i = 0; i < documents.size(); ++i)
        byFolder[QFileInfo(documents.at(i)).absolutePath()] << i;
    QStringList pdfs(documents.size());
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
        QStringList files;
        for (const qsizetype i : it.value())
            files << documents.at(i);
        const QStringList written = converter.convert(files, QStringLiteral("pdf"), it.key());
        // The converter answers in the order of files, so its k-th path belongs to the k-th index
        // of the group.
        for (qsizetype k = 0; k < written.size(); ++k)
            pdfs[it.value().at(k)] = written.at(k);
    }
    return pdfs;
}

} // namespace kds

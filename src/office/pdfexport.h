#pragma once

#include <QString>
#include <QStringList>

namespace kds {

// What the "В PDF" entries say when there is no LibreOffice to make the PDF with.
inline const QString kPdfNeedsLibreOffice = QStringLiteral(
    "Для вывода в PDF нужен LibreOffice (программа soffice), а он не установлен. Установите "
    "пакеты libreoffice-writer-nogui и libreoffice-calc-nogui (например, командой "
    "\"sudo apt-get install libreoffice-writer-nogui libreoffice-calc-nogui\") или укажите "
    "путь к программе soffice в параметре LibreOffice раздела [Офис] файла настроек.");

// Converts a document or workbook just written into a PDF of the same name beside it, through
// LibreOffice run headless, and returns the PDF's path. Throws KdsError with
// kPdfNeedsLibreOffice when LibreOffice is missing, or with its failure.
QString writePdfBeside(const QString& document);
// The same for several files, one run of LibreOffice per folder; the PDFs in their order.
QStringList writePdfsBeside(const QStringList& documents);

} // namespace kds

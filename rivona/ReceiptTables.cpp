// The receipt steps of RivonaObject: the body, header and footer tables
// in PathDBF (joined without a separator) into the shared receipt image.
#include "rivona/RivonaObject.h"
#include "rivona/zelvar12/ReceiptImage.h"

namespace rivona {
namespace {

// Closes the reader when a step ends, however it ends.
struct ClosedAfterwards {
    DbfTable& reader;
    ~ClosedAfterwards() { reader.Close(); }
};

}  // namespace

bool RivonaObject::LoadBody(std::optional<int> mode) {
    DbfTable& reader = process_.Reader;
    ReceiptImage& image = process_.Device.Receipt();
    ClosedAfterwards closer{reader};
    reader.TableName = pathDBF_ + "Check.dbf";
    try {
        reader.Open();
    } catch (const DbfError&) {
        SetLastError(kBodyOpen);
        return false;
    }
    if (mode) image.SetNameLines(*mode);
    image.ClearPurchases();
    try {
        for (reader.First(); !reader.Eof(); reader.Next()) {
            SaleSlot slot;
            slot.Name = reader.ValueAsString("NAME");
            slot.Price = reader.ValueAsFloat("PRICE");
            slot.Quantity = reader.ValueAsFloat("KOLVO");
            slot.Department = reader.ValueAsInteger("OTDEL");
            if (const Outcome added = image.AddPurchase(slot); !added) {
                reader.Close();
                SetLastError(added);
                return false;
            }
        }
    } catch (const DbfError&) {
        SetLastError(kBodyRead);
        return false;
    }
    return true;
}

bool RivonaObject::LoadLines(Lines which) {
    const bool header = which == Lines::Header;
    DbfTable& reader = process_.Reader;
    ReceiptImage& image = process_.Device.Receipt();
    ClosedAfterwards closer{reader};
    reader.TableName = pathDBF_ + (header ? "CheckZG.dbf" : "CheckKN.dbf");
    try {
        reader.Open();
    } catch (const DbfError&) {
        SetLastError(header ? kHeaderOpen : kFooterOpen);
        return false;
    }
    // The lines are read first, so that a bad row leaves the image's lines as they were.
    std::vector<ReceiptTextLine> lines;
    try {
        for (reader.First(); !reader.Eof(); reader.Next()) {
            ReceiptTextLine line;
            line.Text = reader.ValueAsString("NAME");
            line.Wide = reader.ValueAsInteger("WIDE") != 0;
            lines.push_back(line);
        }
    } catch (const DbfError&) {
        SetLastError(header ? kHeaderRead : kFooterRead);
        return false;
    }
    // Lines beyond the image's capacity are dropped; the refusal is not examined.
    if (header) {
        image.ClearHeader();
        for (const ReceiptTextLine& line : lines) image.AddHeaderLine(line);
    } else {
        image.ClearFooter();
        for (const ReceiptTextLine& line : lines) image.AddFooterLine(line);
    }
    return true;
}

bool RivonaObject::LoadHeader() { return LoadLines(Lines::Header); }
bool RivonaObject::LoadFooter() { return LoadLines(Lines::Footer); }

}  // namespace rivona

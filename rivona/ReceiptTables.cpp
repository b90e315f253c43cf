// The receipt steps of Tzelvarfrobject: the body, header and footer tables
// in PathDBF (joined without a separator) into the shared receipt image.
#include "rivona/Zelvar1cobj.h"
#include "rivona/zelvar12/Check.h"

namespace rivona {
namespace {

// Closes the reader when a step ends, however it ends.
struct ClosedAfterwards {
    TTbDBF& reader;
    ~ClosedAfterwards() { reader.Close(); }
};

}  // namespace

bool Tzelvarfrobject::LoadBody(std::optional<int> mode) {
    TTbDBF& reader = process_.Reader;
    TCheck& image = process_.Device.Receipt();
    ClosedAfterwards closer{reader};
    reader.TableName = pathDBF_ + "Check.dbf";
    try {
        reader.Open();
    } catch (const EDBFError&) {
        Record(kBodyOpen);
        return false;
    }
    if (mode) image.SetNameLines(*mode);
    image.ClearPurchases();
    try {
        for (reader.First(); !reader.Eof(); reader.Next()) {
            TSaleSlot slot;
            slot.Name = reader.ValueAsString("NAME");
            slot.Price = reader.ValueAsFloat("PRICE");
            slot.Quantity = reader.ValueAsFloat("KOLVO");
            slot.Department = reader.ValueAsInteger("OTDEL");
            if (!image.AddPurchase(slot)) {
                reader.Close();
                RecordDevice();
                return false;
            }
        }
    } catch (const EDBFError&) {
        Record(kBodyRead);
        return false;
    }
    return true;
}

bool Tzelvarfrobject::LoadLines(Lines which) {
    const bool header = which == Lines::Header;
    TTbDBF& reader = process_.Reader;
    TCheck& image = process_.Device.Receipt();
    ClosedAfterwards closer{reader};
    reader.TableName = pathDBF_ + (header ? "CheckZG.dbf" : "CheckKN.dbf");
    try {
        reader.Open();
    } catch (const EDBFError&) {
        Record(header ? kHeaderOpen : kFooterOpen);
        return false;
    }
    // The lines are read first, so that a bad row leaves the image's lines as they were.
    std::vector<TTitleBottom> lines;
    try {
        for (reader.First(); !reader.Eof(); reader.Next()) {
            TTitleBottom line;
            line.Text = reader.ValueAsString("NAME");
            line.Wide = reader.ValueAsInteger("WIDE") != 0;
            lines.push_back(line);
        }
    } catch (const EDBFError&) {
        Record(header ? kHeaderRead : kFooterRead);
        return false;
    }
    // Lines beyond the image's capacity are dropped; the refusal is not examined.
    if (header) {
        image.ClearHeader();
        for (const TTitleBottom& line : lines) image.AddHeaderLine(line);
    } else {
        image.ClearFooter();
        for (const TTitleBottom& line : lines) image.AddFooterLine(line);
    }
    return true;
}

bool Tzelvarfrobject::LoadHeader() { return LoadLines(Lines::Header); }
bool Tzelvarfrobject::LoadFooter() { return LoadLines(Lines::Footer); }

}  // namespace rivona

// Writes one file of each preview kind into a folder, for the end-to-end
// preview test: db-preview-fixtures DIR. With --seeds, small ones and the
// reply texts, the fuzzers' seed corpus.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "PreviewFixtures.h"

namespace fx = PreviewFixtures;

int main(int argc, char** argv) {
  bool seeds = argc == 3 && std::string(argv[2]) == "--seeds";
  if (argc != 2 && !seeds) {
    std::fprintf(stderr, "usage: db-preview-fixtures DIR [--seeds]\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  auto put = [&dir](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };
  if (seeds) {
    put("p.jpg", fx::Jpeg(32, 24));
    put("p.png", fx::Png(24, 32));
    put("p.gif", fx::Gif(16, 16));
    put("p.tif", fx::Tiff(16, 8));
    put("p.bmp", fx::Bmp(8, 8));
    put("huge.png", fx::PngHeaderOnly(100000, 100000));
    put("d.docx", fx::Docx({"one", "two"}, {"three"}));
    put("s.xlsx", fx::Xlsx(3, 3));
    put("s.xls", fx::Xls(3, 3));
    put("a.zip", fx::Zip({{"a.txt", "hello"}, {"dir/", ""}, {"dir/b.txt", "x"}}));
    put("a.rar", fx::Rar({{"a.txt", "hello"}, {"dir/", ""}}));
    put("p.exe", fx::Exe({"1.0", "d", "c", true, false}));
    put("loop.exe", fx::Exe({"1.0", "d", "c", true, true}));
    put("v1.mp3", fx::Mp3WithId3v1("t", "a", "b", "1999"));
    put("v2.mp3", fx::Mp3WithId3v2("t", "a", "b", "2015"));
    put("excel.txt", "2<Excel_Row>a<Excel_Col><Excel_Empty><Excel_Col><Excel_Row>c<Excel_Col>");
    put("archive.txt",
        "a.txt<FileInfo>5<FileInfo>45000.5<FileInfo>0<FileList>d<FileInfo>0<FileInfo>45000<"
        "FileInfo>-1");
    put("fields.txt", "t<FileInfo><Music_Empty><FileInfo>b<FileInfo>1999");
    // The web service's requests: "METHOD TARGET", X-Forwarded-For, body.
    put("req-login.txt",
        "POST /register/company/GetCompanyList.aspx?cmd=login\n203.0.113.5, 198.51.100.7\n"
        "CompanyName=team&Password=s3cret&PcID=P1&PcName=pc%20one&LanIp=10.0.0.1&LanPort=8585&"
        "InternetIp=203.0.113.9&InternetPort=25150");
    put("req-wrong.txt",
        "POST /register/company/GetCompanyList.aspx?cmd=readservernumber\n\n"
        "CompanyName=team&Password=nope&PcID=P1");
    put("req-signup.txt",
        "POST /RemoteGroupSignup.aspx\n\ngroupname=office+2&email=a%40example.org&password=x");
    put("req-report.txt", "POST /register/ErrorLogAdd.aspx\n\nText=%E4%B8%AD&Version=16");
    put("req-ip.txt", "GET /register/ip/default.aspx?x=%zz%4\n198.51.100.9\n");
    // What peers and files from elsewhere send, as the wire carries it.
    put("listing.txt",
        "sub<foi1>-1<foi1>in.txt<fi>3<fi>45000.5<foi1>deep<foi2>0<foi2><Empty><foi2><Empty>"
        "<fo1>other<foi1>-1<foi1><Empty><foi1><Empty><t>a.txt<fi>5<fi>45000.5<f>b.bin<fi>1024"
        "<fi>45001");
    put("framed.bin",
        "37\r\n{\"MsgType\":\"FileReq\",\"MsgStr\":\"2\"}\r\n"
        "</Dovecotebridge_Big_Mark_RevStr_Start>\r\npart one\r\npart two\r\n"
        "</Dovecotebridge_Big_Mark_RevStr_Stop>\r\n<33>\r\n-1\r\n");
    put("envelope.json",
        "{\"MsgType\":\"ps_ol\",\"MsgStr\":\"{\\\"PcID\\\":\\\"AB12CD34\\\",\\\"PcName\\\":"
        "\\\"desk\\\",\\\"LanIp\\\":\\\"10.0.0.2\\\",\\\"LanPort\\\":\\\"8585\\\"}\"}");
    std::string datagram;
    for (char c : std::string("{\"MsgType\":\"16\",\"MsgStr\":\"{\\\"BroadcastType\\\":"
                              "\\\"SearchPc\\\",\\\"PcID\\\":\\\"AB12CD34\\\"}\"}")) {
      datagram += c;
      datagram += '\0';
    }
    put("datagram.bin", datagram);
    put("login.txt",
        "OK<Result/>P1<PcPro/>desk<PcPro/>10.0.0.2<PcPro/>8585<PcPro/>203.0.113.9<PcPro/>25150"
        "<Pc/>P2<PcPro/>laptop<PcPro/>10.0.0.3<PcPro/>8585<PcPro/><PcPro/>");
    put("settings.ini",
        "[Milkwagon]\r\nComputerID=4142433132\r\n[Setting]\r\nLanguage=1\r\n"
        "[WebService]\r\nBaseUrl=http://svc:8080/\r\n");
    put("stream.zip", fx::Zip({{"a.txt", "hello"}, {"dir/", ""}, {"dir/b.txt", "inside"}}, false));
    return 0;
  }
  put("photo.JPG", fx::Jpeg(800, 600));
  put("scan.png", fx::Png(300, 900));
  put("report.docx", fx::Docx({"First page text", "More on page one"}, {"Second page"}));
  put("sheet.xlsx", fx::Xlsx(8, 50));
  put("old.xls", fx::Xls(8, 50));
  put("files.zip", fx::Zip({{"a.txt", "hello"}, {"dir/", ""}, {"dir/b.txt", "inside"}}));
  put("files.rar", fx::Rar({{"a.txt", "hello"}, {"dir/", ""}, {"dir/b.txt", "inside"}}));
  put("setup.exe", fx::Exe({"3.1.4", "Bridge Setup", "(c) 2026 Dovecote", true, false}));
  put("song.mp3", fx::Mp3WithId3v1("Morning", "The Band", "First Light", "1999"));
  put("newer.mp3", fx::Mp3WithId3v2("Evening", "Other Band", "Last Light", "2015"));
  put("notes.log", std::string(3 << 20, 'n'));
  put("blob.dat", std::string(4096, '\0'));
  return 0;
}

// PNG through the Windows Imaging Component. Its factory is made with CoCreateInstance, which loads
// windowscodecs.dll by the path the system registered, so the program imports no DLL for it (ole32 is
// one the system always loads from System32). Wine 8's WIC encodes PNG too.
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include "platform/png.h"

namespace platform {
namespace {

template <class T>
struct comPtr {
  T* p = nullptr;
  comPtr() = default;
  comPtr(const comPtr&) = delete;
  comPtr& operator=(const comPtr&) = delete;
  ~comPtr() {
    if (p) p->Release();
  }
  T** out() { return &p; }
  T* operator->() const { return p; }
};

// COM for this thread while the encoder works: the window thread and the run's task both encode. A
// thread already in COM in the other mode keeps it and is not left by us.
struct comScope {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  comScope() = default;
  comScope(const comScope&) = delete;
  comScope& operator=(const comScope&) = delete;
  ~comScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
  bool usable() const { return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE; }
};

std::string streamBytes(IStream* stream) {
  STATSTG stat{};
  HGLOBAL memory = nullptr;
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || FAILED(GetHGlobalFromStream(stream, &memory))) return {};
  const void* bytes = GlobalLock(memory);
  if (!bytes) return {};
  std::string out(static_cast<const char*>(bytes), static_cast<size_t>(stat.cbSize.QuadPart));
  GlobalUnlock(memory);
  return out;
}

}  // namespace

std::string encodePng(const uint8_t* pixels, int width, int height, int stride) {
  if (!pixels || width <= 0 || height <= 0 || stride < width * 4) return {};
  comScope com;
  if (!com.usable()) return {};
  comPtr<IWICImagingFactory> factory;
  comPtr<IStream> stream;
  comPtr<IWICBitmapEncoder> encoder;
  comPtr<IWICBitmapFrameEncode> frame;
  comPtr<IPropertyBag2> options;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(factory.out()))) ||
      FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.out())) ||
      FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) ||
      FAILED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.out(), options.out())) || FAILED(frame->Initialize(options.p)) ||
      FAILED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))))
    return {};
  // 32bppBGR: the fourth byte is padding, so the file is RGB without alpha.
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
  if (FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat32bppBGR)) return {};
  const UINT size = static_cast<UINT>(stride) * static_cast<UINT>(height);
  if (FAILED(frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(stride), size,
                                const_cast<BYTE*>(pixels))) ||
      FAILED(frame->Commit()) || FAILED(encoder->Commit()))
    return {};
  return streamBytes(stream.p);
}

}  // namespace platform

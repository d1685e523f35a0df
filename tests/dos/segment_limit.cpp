// A DOS program of LAB6_DATA_BYTES bytes of data beyond its code: the link
// must stop it once the code, the data and the stack outgrow one segment.
unsigned char data[LAB6_DATA_BYTES];

int main() {
  data[0] = 1;
  return data[LAB6_DATA_BYTES - 1];
}

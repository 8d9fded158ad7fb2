/*
 * Checks that RemoveFile deletes an existing file and returns false when the file is already gone.
 */
#include "configdir/Lmutils.h"

#include <gtest/gtest.h>

#include "tests/TestFolder.h"

TEST(RemoveFileTest, RemovesAFileAndReportsAMissingOne) {
  TestFolder root;
  root.Write("shadow.ini", "x");
  EXPECT_TRUE(RemoveFile(root.Path("shadow.ini").c_str()));
  EXPECT_FALSE(root.Exists("shadow.ini"));
  EXPECT_FALSE(RemoveFile(root.Path("shadow.ini").c_str()));
}

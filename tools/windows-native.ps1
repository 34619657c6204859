# The checks that only a real Windows can make, on the programs of a Windows build: NTFS short
# names, a junction and a symbolic link, a run ended with taskkill /F /T, and the lock held by
# another account's scheduled task. Run by the Windows workflow, and by hand in PowerShell as an
# administrator (the account and the short name need one):
#   ./tools/windows-native.ps1 -Programs build/Release [-Tests build/tests/Release]
param(
  [Parameter(Mandatory = $true)][string]$Programs,
  [string]$Tests = ""
)
$ErrorActionPreference = "Stop"
$top = Split-Path -Parent $PSScriptRoot
$programs = (Resolve-Path $Programs).Path
$brixsel = Join-Path $programs "brixsel.exe"
if ($Tests -eq "") {
  $candidates = @((Join-Path $programs "tests"), (Join-Path (Split-Path $programs) "tests\Release"),
                  (Join-Path (Split-Path $programs) "tests"))
  $Tests = ($candidates | Where-Object { Test-Path (Join-Path $_ "hold_directory_lock.exe") } |
            Select-Object -First 1)
}
$holder = if ($Tests) { Join-Path $Tests "hold_directory_lock.exe" } else { "" }
$scratch = Join-Path ([System.IO.Path]::GetTempPath()) ("brixsel-native-" + $PID)
New-Item -ItemType Directory -Force $scratch | Out-Null
$failures = 0
function Fail([string]$what) { Write-Host "FAIL: $what"; $script:failures++ }
function Ok([string]$what) { Write-Host "ok   $what" }
function Skip([string]$what) { Write-Host "skip $what" }

# A fresh copy of the bundled example, as NAME under the scratch folder.
function New-Tree([string]$name) {
  $tree = Join-Path $scratch $name
  Copy-Item -Recurse (Join-Path $top "example") $tree
  return $tree
}
# Runs brixsel.exe in TREE without a console of its own's input; returns its exit code.
function Invoke-Run([string]$tree, [hashtable]$settings = @{}) {
  $saved = @{}
  foreach ($name in $settings.Keys) {
    $saved[$name] = [Environment]::GetEnvironmentVariable($name)
    [Environment]::SetEnvironmentVariable($name, $settings[$name])
  }
  try {
    $run = Start-Process -FilePath $brixsel -WorkingDirectory $tree -NoNewWindow -PassThru -Wait `
      -RedirectStandardInput "NUL" -RedirectStandardOutput (Join-Path $tree "..\out.txt")
    return $run.ExitCode
  } finally {
    foreach ($name in $saved.Keys) { [Environment]::SetEnvironmentVariable($name, $saved[$name]) }
  }
}

# The example, as everywhere.
$tree = New-Tree "example"
$code = Invoke-Run $tree
if ($code -eq 0 -and (Test-Path "$tree\PKT\uABC.041") -and
    ((Get-Content -Raw "$tree\PKT\ftp.ext") -eq "042`r`n")) { Ok "example: exit code 0, uABC.041, counter 042" }
else { Fail "example: exit code $code" }

# NTFS short names: a long folder named by its short name in brixsel.cfg.
$tree = New-Tree "short"
Rename-Item "$tree\PKT" "PacketFiles"
& fsutil file setshortname "$tree\PacketFiles" PACKET~1 2>$null | Out-Null
$short = (& cmd /c "for %I in (`"$tree\PacketFiles`") do @echo %~snxI").Trim()
if ($short -eq "PacketFiles" -or $short -eq "") { Skip "short names: this volume gives none" }
else {
  [System.IO.File]::WriteAllText("$tree\brixsel.cfg", "C:`r`n\$short`r`nABC`r`n")
  $code = Invoke-Run $tree
  if ($code -eq 0 -and (Test-Path "$tree\PacketFiles\uABC.041")) { Ok "short names: \$short finds PacketFiles" }
  else { Fail "short names: \$short gave exit code $code" }
}

# A junction out of the drives is refused and changes nothing outside; a symbolic link within
# the drive is followed.
$tree = New-Tree "junction"
$outside = Join-Path $scratch "outside"
Move-Item "$tree\PKT" $outside
New-Item -ItemType Junction -Path "$tree\PKT" -Target $outside | Out-Null
$before = (Get-ChildItem $outside | ForEach-Object Name) -join ","
$code = Invoke-Run $tree
$after = (Get-ChildItem $outside | ForEach-Object Name) -join ","
if ($code -ne 0 -and $before -eq $after) { Ok "a junction out of the drives: refused (exit code $code), nothing changed there" }
else { Fail "a junction out of the drives: exit code $code, '$before' became '$after'" }
$tree = New-Tree "symlink"
New-Item -ItemType Directory "$tree\CNT" | Out-Null
Move-Item "$tree\PKT\ftp.ext" "$tree\CNT\ftp.ext"
try {
  New-Item -ItemType SymbolicLink -Path "$tree\PKT\ftp.ext" -Target "..\CNT\ftp.ext" | Out-Null
  $code = Invoke-Run $tree
  if ($code -eq 0 -and ((Get-Content -Raw "$tree\CNT\ftp.ext") -eq "042`r`n")) { Ok "a symbolic link within the drive: followed" }
  else { Fail "a symbolic link within the drive: exit code $code" }
} catch { Skip "symbolic links: this account may not make them" }

# taskkill /F /T of a run waiting for the lock: the run and its watcher go, nothing changes.
if ($holder -and (Test-Path $holder)) {
  $tree = New-Tree "killed"
  $hold = Start-Process -FilePath $holder -ArgumentList "`"$tree\PKT`"", "60000" -PassThru -NoNewWindow
  Start-Sleep -Seconds 2
  $env:BRIXSEL_LOCK_WAIT = "60"
  $run = Start-Process -FilePath $brixsel -WorkingDirectory $tree -PassThru
  Start-Sleep -Seconds 2
  & taskkill /F /T /PID $run.Id | Out-Null
  Remove-Item Env:BRIXSEL_LOCK_WAIT
  $run.WaitForExit(30000) | Out-Null
  $watchers = @(Get-Process brixsel-watch -ErrorAction SilentlyContinue).Count
  Stop-Process -Id $hold.Id -Force -ErrorAction SilentlyContinue
  if ($run.HasExited -and $watchers -eq 0 -and (Test-Path "$tree\PKT\uABC")) { Ok "taskkill /F /T: the run and its watcher ended, the packet kept" }
  else { Fail "taskkill /F /T: exited $($run.HasExited), $watchers watchers left" }

  # The lock across accounts: another user's scheduled task holds it, the run gives up (6).
  $tree = New-Tree "accounts"
  $user = "brixselprobe"
  $password = "Pw-" + [guid]::NewGuid().ToString("N").Substring(0, 16) + "!"
  try {
    & net user $user $password /add | Out-Null
    & icacls $scratch /grant "${user}:(OI)(CI)F" | Out-Null
    & icacls $Tests /grant "${user}:(OI)(CI)RX" | Out-Null
    & schtasks /Create /F /TN brixsel-lock-probe /RU $user /RP $password /SC ONCE /ST 23:59 `
      /TR "`"$holder`" `"$tree\PKT`" 20000" | Out-Null
    & schtasks /Run /TN brixsel-lock-probe | Out-Null
    Start-Sleep -Seconds 5
    $code = Invoke-Run $tree @{ BRIXSEL_LOCK_WAIT = "2" }
    if ($code -eq 6 -and (Test-Path "$tree\PKT\uABC")) { Ok "the lock across accounts: another user's task holds it, the run gives up (6)" }
    else { Fail "the lock across accounts: exit code $code" }
  } finally {
    & schtasks /Delete /F /TN brixsel-lock-probe 2>$null | Out-Null
    & net user $user /delete 2>$null | Out-Null
  }
} else { Skip "taskkill and the lock across accounts: no hold_directory_lock.exe beside the tests" }

Skip "the console put back after its window is closed: needs a person to close it"
if ($failures -gt 0) { Write-Host "windows-native: $failures failed"; exit 1 }
Write-Host "windows-native: all passed"

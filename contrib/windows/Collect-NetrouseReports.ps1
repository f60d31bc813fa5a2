<#
.SYNOPSIS
Runs netrouse.exe --json on many Windows machines over PowerShell
remoting and saves one report per machine, for netrouse-summary.

With -SaveEvidence each machine's raw evidence (netrouse.exe
--save-evidence, its secrets left out) comes back as NAME.evidence into
-EvidenceFolder (by default the output folder's name with "-evidence"), for
a newer netrouse-summary to judge again; a folder of its own, so that the
reports' summary does not count a machine twice.

.EXAMPLE
.\Collect-NetrouseReports.ps1 -ComputerName (Get-Content hosts.txt) -NetrousePath .\netrouse.exe -OutputFolder reports
netrouse-summary.exe --html fleet.html reports
#>
param(
    [Parameter(Mandatory = $true)][string[]]$ComputerName,
    [Parameter(Mandatory = $true)][string]$NetrousePath,
    [Parameter(Mandatory = $true)][string]$OutputFolder,
    [System.Management.Automation.PSCredential]$Credential,
    [switch]$SaveEvidence,
    [string]$EvidenceFolder = ($OutputFolder.TrimEnd('\', '/') + '-evidence')
)
$ErrorActionPreference = 'Stop'
New-Item -ItemType Directory -Force -Path $OutputFolder | Out-Null
if ($SaveEvidence) { New-Item -ItemType Directory -Force -Path $EvidenceFolder | Out-Null }
$utf8 = New-Object System.Text.UTF8Encoding $false

foreach ($computer in $ComputerName) {
    # The host name becomes a file name: characters that would make it a
    # path (or an invalid name) are replaced.
    $safeName = $computer -replace '[\\/:*?"<>|]', '_'
    try {
        $sessionArguments = @{ ComputerName = $computer }
        if ($Credential) { $sessionArguments.Credential = $Credential }
        $session = New-PSSession @sessionArguments
        try {
            $remoteFolder = Invoke-Command -Session $session -ScriptBlock {
                $folder = Join-Path $env:TEMP ('netrouse-' + [guid]::NewGuid().ToString())
                New-Item -ItemType Directory -Path $folder | Out-Null
                $folder
            }
            Copy-Item -ToSession $session -Path $NetrousePath -Destination $remoteFolder
            $result = Invoke-Command -Session $session -ArgumentList $remoteFolder, $SaveEvidence.IsPresent -ScriptBlock {
                param($folder, $withEvidence)
                # Read as UTF-8 from the process itself: PowerShell 5.1 would
                # decode a native program's output in the console's code page.
                $start = New-Object System.Diagnostics.ProcessStartInfo
                $start.FileName = Join-Path $folder 'netrouse.exe'
                $evidencePath = Join-Path $folder 'evidence.json'
                $start.Arguments = '--json'
                # The folder is the script's own (a GUID under TEMP): its path needs no quoting beyond the quotes.
                if ($withEvidence) { $start.Arguments = '--json --save-evidence "' + $evidencePath + '"' }
                $start.UseShellExecute = $false
                $start.RedirectStandardOutput = $true
                $start.StandardOutputEncoding = [System.Text.Encoding]::UTF8
                $process = [System.Diagnostics.Process]::Start($start)
                $json = $process.StandardOutput.ReadToEnd()
                $process.WaitForExit()
                $evidence = $null
                if ($withEvidence -and (Test-Path -LiteralPath $evidencePath)) {
                    $evidence = [System.IO.File]::ReadAllText($evidencePath, [System.Text.Encoding]::UTF8)
                }
                Remove-Item -Recurse -Force -Path $folder
                [pscustomobject]@{ Status = $process.ExitCode; Json = $json; Evidence = $evidence }
            }
            $file = Join-Path $OutputFolder ($safeName + '.json')
            [System.IO.File]::WriteAllText($file, $result.Json, $utf8)
            if ($SaveEvidence -and $null -ne $result.Evidence) {
                [System.IO.File]::WriteAllText((Join-Path $EvidenceFolder ($safeName + '.evidence')), $result.Evidence, $utf8)
            }
            Write-Output ('{0}: status {1}, {2}' -f $computer, $result.Status, $file)
        } finally {
            Remove-PSSession $session
        }
    } catch {
        # One machine that cannot be reached does not stop the others.
        Write-Warning ('{0}: {1}' -f $computer, $_.Exception.Message)
    }
}
